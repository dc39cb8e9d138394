#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tovaro {

// One content line of a card, decoded: folding, quoted-printable, charset,
// escapes and base64 are gone.
struct VCardProperty
{
    QString group; // "item1" of item1.X-ABLABEL; empty when none
    QString name;  // upper case
    // Upper-case parameter names; a bare value of vCard 2.1 (TEL;HOME;VOICE)
    // counts as a TYPE, or as the ENCODING when it names one.
    QMap<QString, QStringList> parameters;
    // The whole value, unescaped.
    QString value;
    // The value cut at its unescaped semicolons, each part unescaped: the
    // fields of N and ADR. A value without semicolon is one component.
    QStringList components;
    // The decoded bytes of a base64 value (ENCODING=b or a data: URI).
    QByteArray binary;
    QString mediaType; // "image/jpeg" when the value says so
    int line = 0;

    QStringList parameter(const QString &upperName) const { return parameters.value(upperName); }
};

struct VCard
{
    QList<VCardProperty> properties;
    int line = 0; // of its BEGIN:VCARD

    // The first property of that name, or nullptr.
    const VCardProperty *property(const QString &upperName) const;
};

struct VCardReadResult
{
    QList<VCard> cards;
    QStringList skipped; // "line 17: END:VCARD missing", one per card left out
    QStringList notes;   // what was read in a second-best way, cards kept
};

// Reads every card of a .vcf file's bytes (vCard 2.1, 3.0 or 4.0). Time and
// memory grow linearly with the size of the bytes.
VCardReadResult readVCards(const QByteArray &bytes);

enum class VCardVersion { V3, V4 };

// The cards as vCard text: CRLF line ends, lines folded at 75 octets. A
// VERSION property of a card is replaced by the one asked for.
QByteArray writeVCards(const QList<VCard> &cards, VCardVersion version = VCardVersion::V3);
// One card as writeVCards writes it, appended to out: a long file is then
// written a card at a time, without holding every card.
void appendVCard(QByteArray &out, const VCard &card, VCardVersion version = VCardVersion::V3);

// The pieces appendVCard writes a card's lines with, for a writer that makes
// the lines of common properties without building them first.
namespace vcardlines {
// The text escaped, as UTF-8.
void appendEscaped(QByteArray &out, QStringView text);
// A parameter's value, quoted when it holds a colon, semicolon or comma.
void appendParameterValue(QByteArray &out, const QString &value);
// One property's content line, as appendVCard writes it.
void appendProperty(QByteArray &out, const VCardProperty &property, VCardVersion version);
// Folds the line written to out since start at 75 octets and ends it.
void endLine(QByteArray &out, qsizetype start);
} // namespace vcardlines

} // namespace tovaro
