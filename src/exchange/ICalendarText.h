#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

// The pieces of an iCalendar todo's text that reading and writing share.
namespace tovaro::icalendar {

inline constexpr int NameLength = 50;
inline constexpr int RelationLength = 50;

inline const QByteArray RelationParameter = "X-TOVARO-RELATION";
inline const QByteArray PriorityProperty = "X-TOVARO-PRIORITY";

// What a todo says that no column holds, kept as "Label: value" lines at the
// end of the Description. A text property keeps its text, the others their
// value as written.
struct ExtraProperty
{
    QByteArray property;
    QString label;
    bool text;
};

const QList<ExtraProperty> &extraProperties();
const ExtraProperty *extraByProperty(const QByteArray &property);
const ExtraProperty *extraByLabel(const QString &label);

// The lines for what a mapped property says beyond its column, always in
// this order and before the extras.
inline const QString SummaryLabel = QStringLiteral("Summary");
inline const QString PriorityLabel = QStringLiteral("Priority");
inline const QString StatusLabel = QStringLiteral("Status");
inline const QString CompletedLabel = QStringLiteral("Completed");

// Whether a todo's property means anything to an action.
bool isMapped(const QByteArray &property);

QString leftCodePoints(const QString &text, int count);
qsizetype codePoints(const QString &text);

// TEXT values.
QString unescapeText(QByteArrayView raw);
QByteArray escapeText(const QString &text);
// A parameter's value, quoted, with the circumflex escapes for what a quoted
// value cannot hold, and back.
QByteArray parameterValue(const QString &text);
QString unescapeParameter(const QString &text);
// A value on a line of the Description: one line, whatever it holds.
QString lineValue(const QString &value);
QString fromLineValue(const QString &text);

struct StoredTime
{
    QDate date;
    QTime time;
};

// "yyyy-MM-dd HH:mm:ss"
QString storedText(const QDate &date, const QTime &time);
QString storedText(const QDateTime &value);
std::optional<StoredTime> parseStored(const QVariant &value);
// The time as a floating DATE-TIME value, in no zone.
QByteArray floatingTime(const StoredTime &value);

// Appends a content line folded at 75 octets, never inside a UTF-8 sequence.
void addLine(QByteArray &out, const QByteArray &line);

} // namespace tovaro::icalendar
