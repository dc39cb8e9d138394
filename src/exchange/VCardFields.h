#pragma once

#include "exchange/ExchangeBatch.h"
#include "exchange/VCard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the vCard import and export share: the labelled lines a record's
// Description keeps for what its fields cannot hold, and the forms of the
// values that pass between a card and a column.
namespace tovaro::vcardfields {

// "Label (type): value" or "Label: value", one line of a Description.
struct KeptLine
{
    QString label;
    QString type;
    QString value;

    bool operator==(const KeptLine &) const = default;
};

QString keptLineText(const KeptLine &line);
// Nothing when the line is not of that form or its label is not one of ours.
std::optional<KeptLine> parseKeptLine(const QString &text);
// The property a label stands for when the line is an extra property
// ("E-mail" is EMAIL), empty for a label of a field's own ("Phone 1 type").
QString keptProperty(const QString &label);
// The label under which a property without a field of its own is kept;
// empty for a property that is not kept.
QString keptLabelOf(const QString &propertyName);
// Properties whose value has fields cut at semicolons (ORG, ADR).
bool isStructured(const QString &propertyName);
// Sorts lines into the order an import writes them, so that an export
// imported again gives the same Description whatever the order of its cards.
void sortKeptLines(QList<KeptLine> &lines);

// A Description taken apart: the text the user wrote, then after an empty
// line the lines an import kept and the "Related" lines of names that matched
// no record.
struct Description
{
    QString note;
    QList<KeptLine> kept;
    QList<ExchangeLink> related; // from and to are -1; toName is the name
};
Description splitDescription(const QString &text);
QString joinDescription(const QString &note, QList<KeptLine> kept);

// The text as a column of width characters (as SQLite counts them) holds it.
QString fitColumn(const QString &text, int width);
// The text cut to the column, without the blanks the cut may leave at its end.
QString cutToColumn(const QString &text, int width);
// An e-mail address, as far as the Alias column can tell one from a nickname.
bool isEmailAddress(const QString &text);
int characterCount(const QString &text);

// A telephone number in the masked form the phone fields store, or nothing
// when the mask cannot show it (a number outside North America, too few
// digits, letters).
std::optional<QString> maskedPhone(const QString &text);
// A stored phone field as a card writes it: "(555) 123-4567 x12".
QString phoneText(const QString &stored);

// A BDAY value in the stored date form ("1980-05-17 00:00:00"), or nothing
// when it names no whole date (no year, text, month 13).
std::optional<QString> storedDate(const QString &value);
QString bdayText(const QString &stored, VCardVersion version);

// "Spouse" of Apple's "_$!<Spouse>!$_", other labels as they stand.
QString cleanLabel(const QString &label);

// The standard RELATED types (child, parent and co-worker among them).
const QStringList &relatedTypes();
// "Co-worker" of "co-worker".
QString capitalised(const QString &text);

// The seven parts of an ADR value, trimmed.
QStringList addressParts(const VCardProperty &property);
// The Name a place made from an address gets: its street and city, or else
// its first part that is not empty, cut to the column.
QString derivedPlaceName(const QStringList &parts);

} // namespace tovaro::vcardfields
