#pragma once

#include "exchange/ExchangeBatch.h"
#include "exchange/VCard.h"

#include <QList>
#include <QString>
#include <QStringList>

// One card read into a record, before the links among the file's cards are
// made: what the import and the export's check of its own cards share.
namespace tovaro::vcardfields {

struct CardAddress
{
    QStringList parts; // the seven parts of the ADR
    QString relation;
    int line = 0;
};

struct CardRelated
{
    QString value;
    bool byName = false; // VALUE=text, or a name of an address-book export
    ExchangeLink::Type type = ExchangeLink::Type::Plain;
    bool reversed = false; // the other card is the child or the employee
    QString relation;
    int line = 0;
};

struct CardRead
{
    ExchangeRecord record;
    QList<CardAddress> addresses; // a person's, each a place of its own
    QStringList address;          // a place's own
    QList<CardRelated> related;
    QStringList names; // what a link by name may call it
    QStringList notes;
    bool empty = true;
};

CardRead readCard(const VCard &card);

// The values of a place made from an address: its fields and the lines its
// Description keeps.
QMap<QString, QVariant> placeFromAddress(const QStringList &parts);

// "abc" of "urn:uuid:abc".
QString bareUid(const QString &uid);

// The relation a person's ADR gives its link: X-RELATION when it has one,
// "Home" and "Work" for those types, the label or the first other type, else "Address".
QString addressRelation(const QStringList &types, const QString &label, const QString &xRelation);

} // namespace tovaro::vcardfields
