#pragma once

#include "fields/RecordKind.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace tovaro {

// A record on its way between a file and the database: what a card, a todo or
// a row of a file says about it, or what the database holds for it.
struct ExchangeRecord
{
    RecordKind kind = RecordKind::Person;
    // The kind's own columns and Description, by column name, in their stored
    // form: QString for texts and for dates ("yyyy-MM-dd HH:mm:ss", as
    // dateTimeToDb writes them), qint64 for numbers and for currency (in
    // ten-thousandths). A column that is missing or holds a null QVariant is
    // Null. RecordID, Picture, ParentChild and the audit columns are not here.
    QMap<QString, QVariant> values;
    // The picture, either as bytes with their media type ("image/jpeg"), as a
    // card carries it, or as the name stored in the Picture column ("\dog.bmp"),
    // as a CSV row carries it. On export both are filled when the file exists.
    QByteArray pictureBytes;
    QString pictureType;
    QString pictureName;
    // The stable identity; empty when the file gives none.
    QString uid;
    // The record's number: its RecordID in the database, or in the file that
    // carries one (the RecordID column of a CSV file); 0 when there is none.
    qint32 number = 0;
    // False for a record that only travels as part of another: the place of a
    // person's address, the other end of a link to a record outside the
    // export. A file writes such a record only inside the record it belongs to.
    bool listed = true;
    // Where the record began, for the report: the file's name and the line.
    QString file;
    int line = 0;
};

// The link between two records of a batch, or between one of them and a
// record the file names without carrying: by its stable identity, or a
// Person by its full name. On import such a name or identity that matches no
// record is kept in the Description of record `from`, as the line
// "Related (<relation>): <name or identity>" ("Parent" and "Boss" standing for
// the two hierarchy relations), or "Related: <name>" without a relation.
struct ExchangeLink
{
    enum class Type {
        Plain,    // the relation text as it stands
        Child,    // record `from` is the child of record `to`: "Parent - " and to's number
        Employee, // record `from` is the employee of record `to`: "Boss - " and to's number
    };
    int from = -1; // index into ExchangeBatch::records
    int to = -1;   // index into ExchangeBatch::records, or -1 for a record outside the file
    // When to is -1: the identity of a record of kind toKind, or else the full
    // name of a Person, looked for in the database on import.
    QString toUid;
    RecordKind toKind = RecordKind::Person;
    QString toName;
    Type type = Type::Plain;
    QString relation; // for Plain; at most 50 characters
    QString file;
    int line = 0;

    bool operator==(const ExchangeLink &) const = default;
};

// What one or more files hold, or what is about to be written to one.
struct ExchangeBatch
{
    QList<ExchangeRecord> records;
    QList<ExchangeLink> links;
    // What could not be read, one entry per card, todo or row left out:
    // "people.vcf: line 17: END:VCARD missing".
    QStringList skipped;
    // What was read in a second-best way and kept: "people.csv: read as Windows-1252".
    QStringList notes;

    // Appends another file's batch, moving the indexes of its links.
    void append(ExchangeBatch other);
};

// "First Middle Last" of a Person's values, the parts that are not empty
// joined by one space: the full name that links by name compare.
QString personFullName(const QMap<QString, QVariant> &values);

} // namespace tovaro
