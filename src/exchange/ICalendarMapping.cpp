#include "exchange/ICalendarMapping.h"

#include "exchange/Exchange.h"
#include "exchange/ICalendarScan.h"
#include "exchange/LibIcal.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

constexpr int NameLength = 50;
constexpr int RelationLength = 50;
// libical's parser slows down more than linearly on long lines: longer
// values go past it, and a VTIMEZONE is never that long.
constexpr qsizetype LongValue = 16 * 1024;
constexpr qsizetype LongTimezone = 64 * 1024;
// libical takes a tenth of a second to expand a zone that begins in the year
// 1 up to the year 9999; a file needs only a few.
constexpr std::size_t MaxZones = 16;

const QByteArray RelationParameter = "X-TOVARO-RELATION";
const QByteArray PriorityProperty = "X-TOVARO-PRIORITY";
const QString ProductId = u"-//Tovaro//Tovaro//EN"_s;

// What a todo says that no column holds, kept as "Label: value" lines at the
// end of the Description. A text property keeps its text, the others their
// value as written.
struct ExtraProperty
{
    QByteArray property;
    QString label;
    bool text;
};

const QList<ExtraProperty> &extraProperties()
{
    static const QList<ExtraProperty> extras{
        {"LOCATION", u"Location"_s, true},
        {"CATEGORIES", u"Category"_s, true},
        {"COMMENT", u"Comment"_s, true},
        {"RESOURCES", u"Resource"_s, true},
        {"URL", u"URL"_s, false},
        {"CLASS", u"Class"_s, false},
        {"PERCENT-COMPLETE", u"Percent complete"_s, false},
        {"DURATION", u"Duration"_s, false},
        {"RRULE", u"Repeats"_s, false},
        {"GEO", u"Geo"_s, false},
        {"ATTENDEE", u"Attendee"_s, false},
        {"ORGANIZER", u"Organizer"_s, false},
    };
    return extras;
}

// The lines for what a mapped property says beyond its column, always in
// this order and before the extras.
const QString SummaryLabel = u"Summary"_s;
const QString PriorityLabel = u"Priority"_s;
const QString StatusLabel = u"Status"_s;
const QString CompletedLabel = u"Completed"_s;

const ExtraProperty *extraByProperty(const QByteArray &property)
{
    for (const ExtraProperty &extra : extraProperties())
        if (extra.property == property)
            return &extra;
    return nullptr;
}

const ExtraProperty *extraByLabel(const QString &label)
{
    for (const ExtraProperty &extra : extraProperties())
        if (extra.label == label)
            return &extra;
    return nullptr;
}

bool isMapped(const QByteArray &property)
{
    static const QSet<QByteArray> mapped{"UID",    "SUMMARY",     "PRIORITY",   "DTSTART", "DUE",           "COMPLETED",
                                         "STATUS", "DESCRIPTION", "RELATED-TO", "CONTACT", PriorityProperty};
    return mapped.contains(property) || extraByProperty(property);
}

// ---- Texts --------------------------------------------------------------

QString leftCodePoints(const QString &text, int count)
{
    qsizetype at = 0;
    for (int n = 0; n < count && at < text.size(); ++n)
        at += (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(at);
}

qsizetype codePoints(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++count;
    return count;
}

QString unescapeText(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

QByteArray escapeText(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
        case ';':
        case ',':
            out.append('\\').append(c);
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// A parameter's value, quoted, with the circumflex escapes for what a
// quoted value cannot hold.
QByteArray parameterValue(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '^')
            out.append("^^");
        else if (c == '"')
            out.append("^'");
        else if (c == '\n')
            out.append("^n");
        else if (c != '\r')
            out.append(c);
    }
    return out.append('"');
}

QString unescapeParameter(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'^' && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == u'^' || next == u'\'' || next == u'n') {
                out.append(next == u'n' ? QChar(u'\n') : next == u'\'' ? QChar(u'"') : QChar(u'^'));
                ++i;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// A value on a line of the Description: one line, whatever it holds.
QString lineValue(const QString &value)
{
    QString out = value;
    out.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s);
    return out;
}

QString fromLineValue(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// ---- Times --------------------------------------------------------------

struct StoredTime
{
    QDate date;
    QTime time;
};

QString storedText(const QDate &date, const QTime &time)
{
    return date.toString(u"yyyy-MM-dd"_s) + u' ' + time.toString(u"HH:mm:ss"_s);
}

QString storedText(const QDateTime &value)
{
    return storedText(value.date(), value.time());
}

std::optional<StoredTime> parseStored(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() <= 10)
        return StoredTime{date, QTime(0, 0)};
    const QTime time = QTime::fromString(text.mid(11), u"HH:mm:ss"_s);
    if (!time.isValid())
        return std::nullopt;
    return StoredTime{date, time};
}

QByteArray floatingTime(const StoredTime &value)
{
    return (value.date.toString(u"yyyyMMdd"_s) + u'T' + value.time.toString(u"HHmmss"_s)).toLatin1();
}

// The time zones of one file: its own VTIMEZONEs first, then the system's by
// name (IANA or Windows).
class Zones
{
public:
    void add(const QByteArray &text, QStringList &notes)
    {
        if (text.size() > LongTimezone) {
            notes << u"a VTIMEZONE of %1 bytes left out"_s.arg(text.size());
            return;
        }
        if (m_own.size() >= MaxZones) {
            if (!std::exchange(m_full, true))
                notes << u"more than %1 time zones: the others left out"_s.arg(MaxZones);
            return;
        }
        if (!changesYearly(text)) {
            notes << u"a VTIMEZONE that changes more often than once a year left out"_s;
            return;
        }
        libical::Component component = libical::parse(text);
        if (!component || icalcomponent_isa(component.get()) != ICAL_VTIMEZONE_COMPONENT)
            return;
        libical::Timezone zone(icaltimezone_new());
        if (!icaltimezone_set_component(zone.get(), component.get()))
            return;
        component.release(); // the zone owns it now
        const char *id = icaltimezone_get_tzid(zone.get());
        if (id && !m_own.contains(id))
            m_own.emplace(QByteArray(id), std::move(zone));
    }

    // Real zones change once or twice a year; any other rule could make
    // libical expand millions of changes.
    static bool changesYearly(const QByteArray &text)
    {
        for (const QByteArray &line : text.split('\n')) {
            const ICalendarLine rule{line.trimmed(), 0};
            if (rule.name() != "RRULE")
                continue;
            for (const QByteArray &part : rule.value().toUpper().split(';')) {
                const qsizetype equals = part.indexOf('=');
                const QByteArray key = part.left(equals);
                const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
                const qsizetype values = value.count(',') + 1;
                const bool fits = (key == "FREQ" && value == "YEARLY")
                                  || ((key == "BYMONTH" || key == "BYDAY" || key == "BYSETPOS") && values == 1)
                                  || (key == "BYMONTHDAY" && values <= 7) || key == "UNTIL" || key == "COUNT"
                                  || key == "WKST" || (key == "INTERVAL" && value.toInt() >= 1);
                if (!fits)
                    return false;
            }
        }
        return true;
    }

    // The local time a time of the zone named id is, or nothing for a zone
    // that is not known.
    std::optional<QDateTime> toLocal(icaltimetype time, const QByteArray &id)
    {
        if (auto own = m_own.find(id); own != m_own.end()) {
            time.zone = nullptr;
            const time_t seconds = icaltime_as_timet_with_zone(time, own->second.get());
            return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime();
        }
        auto known = m_system.find(id);
        if (known == m_system.end()) {
            // Qt would take any word for a POSIX zone of offset 0, and an
            // empty name for the system's zone.
            QTimeZone zone;
            if (QTimeZone::isTimeZoneIdAvailable(id))
                zone = QTimeZone(id);
            else if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id); !iana.isEmpty())
                zone = QTimeZone(iana);
            known = m_system.insert(id, zone);
        }
        if (!known->isValid())
            return std::nullopt;
        return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second), *known)
            .toLocalTime();
    }

private:
    std::map<QByteArray, libical::Timezone> m_own;
    bool m_full = false;
    QHash<QByteArray, QTimeZone> m_system;
};

// ---- Reading one todo ---------------------------------------------------

struct TodoRelation
{
    QString uid;
    QString type; // PARENT, CHILD, SIBLING, ...
    QString relation;
};

struct TodoContact
{
    QString name;
    QString relation;
};

struct TodoRead
{
    ExchangeRecord record;
    QList<TodoRelation> related;
    QList<TodoContact> contacts;
    QString problem; // why the todo cannot be read
    QStringList notes;
};

class TodoReader
{
public:
    TodoReader(const ICalendarTodoBlock &block, Zones &zones)
        : m_block(block)
        , m_zones(zones)
    {
    }

    TodoRead read()
    {
        m_result.record.kind = RecordKind::Action;
        m_result.record.line = m_block.line;
        if (!m_block.closed) {
            m_result.problem = u"END:VTODO missing"_s;
            return m_result;
        }
        libical::Component todo = libical::parse(textForLibical());
        if (!todo || icalcomponent_isa(todo.get()) != ICAL_VTODO_COMPONENT) {
            m_result.problem = u"the todo cannot be read"_s;
            return m_result;
        }
        for (icalproperty *property = icalcomponent_get_first_property(todo.get(), ICAL_ANY_PROPERTY); property;
             property = icalcomponent_get_next_property(todo.get(), ICAL_ANY_PROPERTY)) {
            take(property);
            if (!m_result.problem.isEmpty())
                return m_result;
        }
        fill();
        return m_result;
    }

private:
    // The todo's own lines that matter, each in valid UTF-8, as one VTODO.
    QByteArray textForLibical()
    {
        QByteArray text = "BEGIN:VTODO\r\n";
        for (const ICalendarLine &line : m_block.lines) {
            const QByteArray name = line.name();
            if (!isMapped(name))
                continue;
            QByteArray bytes = line.text;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString decoded = utf8.decode(bytes);
            if (utf8.hasError()) {
                QStringDecoder windows1252("Windows-1252");
                decoded = windows1252.decode(bytes);
                m_result.notes << u"line %1: read as Windows-1252"_s.arg(line.line);
            }
            decoded.remove(QChar(0));
            decoded.replace(u'\r', u' ');
            bytes = decoded.toUtf8();
            const ICalendarLine clean{bytes, line.line};
            const QByteArray value = clean.value();
            keepText(name, value);
            if (value.size() > LongValue) {
                const QByteArray token = "TOVARO-LONG-VALUE-" + QByteArray::number(m_longValues.size());
                m_longValues.insert(token, value);
                bytes = bytes.left(bytes.size() - value.size()) + token;
            }
            text += bytes + "\r\n";
        }
        return text + "END:VTODO\r\n";
    }

    // libical trims texts and reads unknown escapes its own way: a text is
    // taken from the line itself, in the order libical gives the properties
    // (a list of categories as one property each).
    void keepText(const QByteArray &name, const QByteArray &value)
    {
        if (!isText(name))
            return;
        QStringList &texts = m_texts[name];
        if (name != "CATEGORIES" && name != "RESOURCES") {
            texts << unescapeText(value);
            return;
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i <= value.size(); ++i) {
            if (i < value.size() && value.at(i) == '\\') {
                ++i;
            } else if (i == value.size() || value.at(i) == ',') {
                texts << unescapeText(QByteArrayView(value).sliced(start, i - start));
                start = i + 1;
            }
        }
    }

    static bool isText(const QByteArray &name)
    {
        static const QSet<QByteArray> texts{"UID", "SUMMARY", "DESCRIPTION", "CONTACT", "RELATED-TO"};
        const ExtraProperty *extra = extraByProperty(name);
        return texts.contains(name) || (extra && extra->text);
    }

    std::optional<QString> nextText(const QByteArray &name)
    {
        const QStringList &texts = m_texts[name];
        int &next = m_nextText[name];
        if (next >= texts.size())
            return std::nullopt;
        return texts.at(next++);
    }

    // The first line of the todo with this property, as the file has it.
    const ICalendarLine *lineOf(const QByteArray &name) const
    {
        for (const ICalendarLine &line : m_block.lines)
            if (line.name() == name)
                return &line;
        return nullptr;
    }

    QString rawValue(const QByteArray &name) const
    {
        const ICalendarLine *line = lineOf(name);
        return line ? QString::fromUtf8(line->value()).trimmed() : QString();
    }

    QString textOf(icalproperty *property)
    {
        if (const QByteArray name = icalproperty_get_property_name(property); isText(name))
            if (const std::optional<QString> text = nextText(name))
                return *text;
        icalvalue *value = icalproperty_get_value(property);
        if (!value)
            return {};
        const QByteArray text = icalvalue_isa(value) == ICAL_TEXT_VALUE
                                    ? QByteArray(icalvalue_get_text(value))
                                    : libical::takeString(icalproperty_get_value_as_string_r(property));
        if (auto it = m_longValues.find(text); it != m_longValues.end())
            return unescapeText(*it);
        return QString::fromUtf8(text);
    }

    QString parameter(icalproperty *property, const char *name) const
    {
        const char *value = icalproperty_get_parameter_as_string(property, name);
        return value ? QString::fromUtf8(value) : QString();
    }

    void take(icalproperty *property)
    {
        const QByteArray name = icalproperty_get_property_name(property);
        if (name == "X-LIC-ERROR") {
            takeError(textOf(property));
        } else if (name == "UID") {
            if (m_result.record.uid.isEmpty())
                m_result.record.uid = textOf(property).trimmed();
        } else if (name == "SUMMARY") {
            if (!m_summary)
                m_summary = textOf(property);
        } else if (name == "DESCRIPTION") {
            if (!m_description)
                m_description = textOf(property);
        } else if (name == "PRIORITY") {
            if (!m_priority)
                m_priority = rawValue(name);
        } else if (name == PriorityProperty) {
            bool ok = false;
            const int priority = rawValue(name).toInt(&ok);
            if (ok && priority >= -32768 && priority <= 32767)
                m_tovaroPriority = priority;
        } else if (name == "STATUS") {
            if (!m_status)
                m_status = textOf(property).trimmed();
        } else if (name == "DTSTART" || name == "DUE" || name == "COMPLETED") {
            std::optional<QString> &target = name == "DTSTART" ? m_started : name == "DUE" ? m_due : m_completed;
            if (!target)
                target = timeOf(property, name);
        } else if (name == "RELATED-TO") {
            const QString uid = textOf(property).trimmed();
            QString type = parameter(property, "RELTYPE").toUpper();
            if (type.isEmpty())
                type = u"PARENT"_s;
            // A sibling link without words is called by its kind: "Sibling".
            const QString kind = leftCodePoints(type.left(1) + type.mid(1).toLower(), RelationLength);
            if (!uid.isEmpty())
                m_result.related << TodoRelation{uid, type, relationWords(property, kind)};
        } else if (name == "CONTACT") {
            const QString contact = textOf(property).trimmed();
            if (!contact.isEmpty())
                m_result.contacts << TodoContact{contact, relationWords(property, u"Contact"_s)};
        } else if (const ExtraProperty *extra = extraByProperty(name)) {
            const QString value = extra->text ? textOf(property) : textOf(property).trimmed();
            m_extras << extra->label + u": "_s + lineValue(value);
        }
    }

    // The relation's own words; a link without words has an empty parameter.
    QString relationWords(icalproperty *property, const QString &otherwise) const
    {
        if (!icalproperty_get_parameter_as_string(property, RelationParameter.constData()))
            return otherwise;
        return leftCodePoints(unescapeParameter(parameter(property, RelationParameter)).trimmed(), RelationLength);
    }

    // libical puts an X-LIC-ERROR in place of a property it cannot read.
    void takeError(const QString &message)
    {
        static const QRegularExpression subject(u"(?:in|for) ([A-Za-z0-9-]+) property"_s);
        const QByteArray name = subject.match(message).captured(1).toUpper().toLatin1();
        if (message.startsWith(u"No value"_s)) {
            const QString text = isText(name) ? nextText(name).value_or(QString()) : QString();
            if (name == "SUMMARY" && !m_summary)
                m_summary = text;
            else if (name == "DESCRIPTION" && !m_description)
                m_description = text;
            else if (const ExtraProperty *extra = extraByProperty(name); extra && !text.isEmpty())
                m_extras << extra->label + u": "_s + lineValue(text);
            return;
        }
        if (name == "DTSTART" || name == "DUE" || name == "COMPLETED") {
            m_result.problem = u"%1 is no date or time (%2)"_s.arg(QString::fromLatin1(name), rawValue(name));
        } else if (name.isEmpty() || !isMapped(name)) {
            m_result.notes << u"line %1: %2"_s.arg(m_block.line).arg(message);
        } else {
            const ICalendarLine *line = lineOf(name);
            m_result.notes << u"line %1: %2 cannot be read, left out (%3)"_s.arg(line ? line->line : m_block.line)
                                  .arg(QString::fromLatin1(name), rawValue(name));
        }
    }

    std::optional<QString> timeOf(icalproperty *property, const QByteArray &name)
    {
        icalvalue *value = icalproperty_get_value(property);
        if (!value)
            return std::nullopt;
        const icaltimetype time = icalvalue_isa(value) == ICAL_DATE_VALUE ? icalvalue_get_date(value)
                                                                          : icalvalue_get_datetime(value);
        // libical takes month 13 and hour 25 as they come; a stored date has
        // four digits of year.
        const QDate date(time.year, time.month, time.day);
        const QTime clock(time.hour, time.minute, time.second);
        if (!date.isValid() || time.year < 1 || time.year > 9999 || (!time.is_date && !clock.isValid())) {
            m_result.problem = u"%1 is no date or time (%2)"_s.arg(QString::fromLatin1(name), rawValue(name));
            return std::nullopt;
        }
        if (time.is_date)
            return storedText(date, QTime(0, 0));
        if (icaltime_is_utc(time))
            return storedText(QDateTime(date, clock, Qt::UTC).toLocalTime());
        const QByteArray zone = icalproperty_get_parameter_as_string(property, "TZID");
        if (zone.isEmpty())
            return storedText(date, clock);
        if (const std::optional<QDateTime> local = m_zones.toLocal(time, zone))
            return storedText(*local);
        const ICalendarLine *line = lineOf(name);
        m_result.notes << u"line %1: time zone \"%2\" unknown, %3 read as local time"_s
                              .arg(line ? line->line : m_block.line)
                              .arg(QString::fromUtf8(zone), QString::fromLatin1(name));
        return storedText(date, clock);
    }

    void fill()
    {
        QMap<QString, QVariant> &values = m_result.record.values;
        QStringList lines;
        if (m_summary) {
            values.insert(u"Name"_s, leftCodePoints(*m_summary, NameLength));
            if (codePoints(*m_summary) > NameLength)
                lines << SummaryLabel + u": "_s + lineValue(*m_summary);
        }
        if (m_tovaroPriority) {
            values.insert(u"Priority"_s, qint64(*m_tovaroPriority));
        } else if (m_priority) {
            bool ok = false;
            const int priority = m_priority->toInt(&ok);
            if (ok && priority >= 1 && priority <= 9)
                values.insert(u"Priority"_s, qint64(priority));
            else
                lines << PriorityLabel + u": "_s + lineValue(*m_priority);
        }
        if (m_started)
            values.insert(u"DateStarted"_s, *m_started);
        if (m_due)
            values.insert(u"DateCompletedEstimate"_s, *m_due);
        const QString status = m_status.value_or(QString()).toUpper();
        if (m_completed && (!m_status || status == u"COMPLETED"_s)) {
            values.insert(u"DateCompletedActual"_s, *m_completed);
        } else {
            // An open action needs no word: that is what no completion says.
            if (m_status && !(status == u"NEEDS-ACTION"_s && !m_completed))
                lines << StatusLabel + u": "_s + lineValue(*m_status);
            if (m_completed)
                lines << CompletedLabel + u": "_s + *m_completed;
        }
        lines << m_extras;
        if (m_description || !lines.isEmpty()) {
            QString description = m_description.value_or(QString());
            if (!lines.isEmpty())
                description += (description.isEmpty() ? QString() : u"\n\n"_s) + lines.join(u'\n');
            values.insert(u"Description"_s, description);
        }
    }

    const ICalendarTodoBlock &m_block;
    Zones &m_zones;
    TodoRead m_result;
    QHash<QByteArray, QByteArray> m_longValues;
    QHash<QByteArray, QStringList> m_texts;
    QHash<QByteArray, int> m_nextText;
    std::optional<QString> m_summary, m_description, m_priority, m_status, m_started, m_due, m_completed;
    std::optional<int> m_tovaroPriority;
    QStringList m_extras;
};

QString linkKey(const ExchangeLink &link)
{
    return u"%1|%2|%3|%4|%5|%6"_s.arg(link.from)
        .arg(link.to)
        .arg(link.toUid, link.toName)
        .arg(int(link.type))
        .arg(link.relation);
}

// ---- Writing ------------------------------------------------------------

// Folds a content line at 75 octets, never inside a UTF-8 sequence.
void addLine(QByteArray &out, const QByteArray &line)
{
    qsizetype start = 0;
    qsizetype room = 75;
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        while (cut > start && (uchar(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + start, cut - start).append("\r\n ");
        start = cut;
        room = 74;
    }
    out.append(line.constData() + start, line.size() - start).append("\r\n");
}

struct TodoLinks
{
    QList<QByteArray> related;
    QList<QByteArray> contacts;
};

class TodoWriter
{
public:
    TodoWriter(const ExchangeRecord &record, const TodoLinks &links, const QDateTime &stamp)
        : m_record(record)
        , m_links(links)
        , m_stamp(stamp)
    {
    }

    QByteArray write()
    {
        const QVariant description = m_record.values.value(u"Description"_s);
        if (!description.isNull()) {
            const QString text = description.toString();
            const qsizetype gap = text.lastIndexOf(u"\n\n"_s);
            QList<std::pair<QString, QString>> lines;
            if (readLines(gap < 0 ? text : text.mid(gap + 2), lines)) {
                const QByteArray candidate =
                    todo(gap < 0 ? std::optional<QString>() : std::optional<QString>(text.left(gap)), lines);
                if (readsBack(candidate))
                    return candidate;
            }
        }
        return todo(description.isNull() ? std::optional<QString>() : description.toString(), {});
    }

private:
    // The lines of a Description's last paragraph, when each is one this
    // mapping writes.
    static bool readLines(const QString &paragraph, QList<std::pair<QString, QString>> &lines)
    {
        for (const QString &line : paragraph.split(u'\n')) {
            const qsizetype colon = line.indexOf(u": "_s);
            if (colon <= 0)
                return false;
            const QString label = line.left(colon);
            if (label != SummaryLabel && label != PriorityLabel && label != StatusLabel && label != CompletedLabel
                && !extraByLabel(label))
                return false;
            lines << std::pair{label, fromLineValue(line.mid(colon + 2))};
        }
        return !lines.isEmpty();
    }

    // Whether the todo, read again, gives this record's values.
    bool readsBack(const QByteArray &candidate) const
    {
        const ICalendarScan scan = scanICalendar(candidate);
        if (scan.todos.size() != 1)
            return false;
        Zones zones;
        const TodoRead read = TodoReader(scan.todos.first(), zones).read();
        if (!read.problem.isEmpty())
            return false;
        for (const QString &column : {u"Name"_s, u"Priority"_s, u"DateStarted"_s, u"DateCompletedEstimate"_s,
                                      u"DateCompletedActual"_s, u"Description"_s}) {
            const QVariant mine = m_record.values.value(column);
            const QVariant back = read.record.values.value(column);
            if (mine.isNull() != back.isNull() || mine.toString() != back.toString())
                return false;
        }
        return true;
    }

    QByteArray todo(const std::optional<QString> &description, const QList<std::pair<QString, QString>> &lines) const
    {
        auto lineFor = [&](const QString &label) -> std::optional<QString> {
            for (const auto &[name, value] : lines)
                if (name == label)
                    return value;
            return std::nullopt;
        };
        const QMap<QString, QVariant> &values = m_record.values;
        QByteArray out;
        addLine(out, "BEGIN:VTODO");
        if (!m_record.uid.isEmpty())
            addLine(out, "UID:" + escapeText(m_record.uid));
        addLine(out, "DTSTAMP:" + m_stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1());

        if (const std::optional<QString> summary = lineFor(SummaryLabel))
            addLine(out, "SUMMARY:" + escapeText(*summary));
        else if (const QVariant name = values.value(u"Name"_s); !name.isNull())
            addLine(out, "SUMMARY:" + escapeText(name.toString()));

        if (const std::optional<QString> priorityLine = lineFor(PriorityLabel)) {
            addLine(out, "PRIORITY:" + priorityLine->toUtf8());
        } else if (const QVariant priority = values.value(u"Priority"_s); !priority.isNull()) {
            const qint64 number = priority.toLongLong();
            const QByteArray property = number >= 1 && number <= 9 ? QByteArray("PRIORITY") : PriorityProperty;
            addLine(out, property + ':' + QByteArray::number(number));
        }

        const std::optional<StoredTime> started = parseStored(values.value(u"DateStarted"_s));
        const std::optional<StoredTime> due = parseStored(values.value(u"DateCompletedEstimate"_s));
        // DTSTART and DUE are of one value type; a day without a time is a DATE.
        const bool days = (started || due) && (!started || started->time == QTime(0, 0))
                          && (!due || due->time == QTime(0, 0));
        auto timeLine = [&](const QByteArray &property, const StoredTime &time) {
            if (days)
                addLine(out, property + ";VALUE=DATE:" + time.date.toString(u"yyyyMMdd"_s).toLatin1());
            else
                addLine(out, property + ':' + floatingTime(time));
        };
        if (started)
            timeLine("DTSTART", *started);
        if (due)
            timeLine("DUE", *due);

        const std::optional<StoredTime> completed = parseStored(values.value(u"DateCompletedActual"_s));
        const std::optional<QString> status = lineFor(StatusLabel);
        if (completed) {
            addLine(out, "STATUS:COMPLETED");
            addLine(out, "COMPLETED:" + floatingTime(*completed));
        } else {
            addLine(out, "STATUS:" + (status ? status->toUtf8() : QByteArray("NEEDS-ACTION")));
            if (const std::optional<QString> line = lineFor(CompletedLabel))
                if (const std::optional<StoredTime> time = parseStored(*line))
                    addLine(out, "COMPLETED:" + floatingTime(*time));
        }

        if (description)
            addLine(out, "DESCRIPTION:" + escapeText(*description));
        for (const auto &[label, value] : lines)
            if (const ExtraProperty *extra = extraByLabel(label))
                addLine(out, extra->property + ':' + (extra->text ? escapeText(value) : value.toUtf8()));
        for (const QByteArray &line : m_links.related)
            addLine(out, line);
        for (const QByteArray &line : m_links.contacts)
            addLine(out, line);
        addLine(out, "END:VTODO");
        return out;
    }

    const ExchangeRecord &m_record;
    const TodoLinks &m_links;
    QDateTime m_stamp;
};

void sortUnique(QList<QByteArray> &lines)
{
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

} // namespace

ExchangeBatch batchFromICalendar(const QByteArray &bytes, const QString &fileName)
{
    const ICalendarScan scan = scanICalendar(bytes);
    if (!scan.calendarSeen && scan.todos.isEmpty())
        throw ExchangeError(u"%1 is no iCalendar file: it has no BEGIN:VCALENDAR"_s.arg(fileName));

    ExchangeBatch batch;
    const QString prefix = fileName + u": "_s;
    QStringList zoneNotes;
    Zones zones;
    for (const QByteArray &timezone : scan.timezones)
        zones.add(timezone, zoneNotes);
    for (const QString &note : zoneNotes)
        batch.notes << prefix + note;

    QList<TodoRead> todos;
    QHash<QString, int> byUid;
    for (const ICalendarTodoBlock &block : scan.todos) {
        TodoRead read = TodoReader(block, zones).read();
        for (const QString &note : read.notes)
            batch.notes << prefix + note;
        if (read.problem.isEmpty() && !read.record.uid.isEmpty()) {
            // Instances of a repeating todo share its UID; one record holds one.
            if (const auto it = byUid.constFind(read.record.uid); it != byUid.constEnd())
                read.problem =
                    u"UID %1 repeats the todo of line %2"_s.arg(read.record.uid).arg(todos.at(it.value()).record.line);
        }
        if (!read.problem.isEmpty()) {
            batch.skipped << prefix + u"line %1: %2"_s.arg(block.line).arg(read.problem);
            continue;
        }
        read.record.file = fileName;
        if (!read.record.uid.isEmpty())
            byUid.insert(read.record.uid, int(todos.size()));
        todos << std::move(read);
    }

    QSet<QString> seen;
    auto addLink = [&](ExchangeLink link) {
        link.file = fileName;
        if (link.line == 0)
            link.line = batch.records.value(link.from).line;
        if (!seen.contains(linkKey(link))) {
            seen.insert(linkKey(link));
            batch.links << link;
        }
    };
    for (const TodoRead &todo : std::as_const(todos))
        batch.records << todo.record;
    for (int i = 0; i < todos.size(); ++i) {
        const TodoRead &todo = todos.at(i);
        for (const TodoRelation &related : todo.related) {
            const int other = byUid.value(related.uid, -1);
            if (other == i)
                continue;
            ExchangeLink link;
            link.line = todo.record.line;
            if (related.type == u"CHILD"_s) {
                if (other < 0) {
                    batch.notes
                        << prefix
                               + u"line %1: the subtask %2 is not in the file"_s.arg(todo.record.line).arg(related.uid);
                    continue;
                }
                link.from = other;
                link.to = i;
                link.type = ExchangeLink::Type::Child;
            } else {
                link.from = i;
                link.to = other;
                if (related.type == u"PARENT"_s) {
                    link.type = ExchangeLink::Type::Child;
                } else {
                    link.relation = related.relation;
                }
                if (other < 0) {
                    link.toUid = related.uid;
                    link.toKind = RecordKind::Action;
                }
            }
            addLink(link);
        }
        for (const TodoContact &contact : todo.contacts) {
            ExchangeLink link;
            link.from = i;
            link.toName = contact.name;
            link.toKind = RecordKind::Person;
            link.relation = contact.relation;
            link.line = todo.record.line;
            addLink(link);
        }
    }
    return batch;
}

QByteArray icalendarFromBatch(const ExchangeBatch &batch, const QDateTime &stamp)
{
    auto isAction = [&](int index) { return index >= 0 && batch.records.at(index).kind == RecordKind::Action; };
    auto isListedAction = [&](int index) { return isAction(index) && batch.records.at(index).listed; };

    QHash<int, TodoLinks> links;
    for (const ExchangeLink &link : batch.links) {
        if (link.from < 0 || link.from >= batch.records.size() || link.to >= batch.records.size())
            continue;
        // The words a reader assumes without them are left out.
        const QByteArray words = ';' + RelationParameter + '=' + parameterValue(link.relation);
        const bool toAction = link.to >= 0
                                  ? isAction(link.to)
                                  : link.toName.isEmpty() && !link.toUid.isEmpty() && link.toKind == RecordKind::Action;
        if (isAction(link.from) && toAction && link.type != ExchangeLink::Type::Employee) {
            const QString toUid = link.to >= 0 ? batch.records.at(link.to).uid : link.toUid;
            const QString fromUid = batch.records.at(link.from).uid;
            const QByteArray type = link.type == ExchangeLink::Type::Child ? "PARENT" : "SIBLING";
            if (isListedAction(link.from) && !toUid.isEmpty())
                links[link.from].related << "RELATED-TO;RELTYPE=" + type
                                                + (link.type == ExchangeLink::Type::Plain ? words : QByteArray()) + ':'
                                                + escapeText(toUid);
            else if (isListedAction(link.to) && !fromUid.isEmpty())
                links[link.to].related << "RELATED-TO;RELTYPE="
                                              + (link.type == ExchangeLink::Type::Child ? QByteArray("CHILD") : type)
                                              + (link.type == ExchangeLink::Type::Plain ? words : QByteArray()) + ':'
                                              + escapeText(fromUid);
            continue;
        }
        // A person linked to an action is its contact, by full name.
        int action = -1;
        QString name;
        if (isListedAction(link.from)) {
            action = link.from;
            if (link.to >= 0 && batch.records.at(link.to).kind == RecordKind::Person)
                name = personFullName(batch.records.at(link.to).values);
            else if (link.to < 0)
                name = link.toName;
        } else if (link.to >= 0 && isListedAction(link.to) && batch.records.at(link.from).kind == RecordKind::Person) {
            action = link.to;
            name = personFullName(batch.records.at(link.from).values);
        }
        if (action >= 0 && !name.isEmpty())
            links[action].contacts << "CONTACT" + (link.relation == u"Contact"_s ? QByteArray() : words) + ':'
                                          + escapeText(name);
    }

    QByteArray out;
    addLine(out, "BEGIN:VCALENDAR");
    addLine(out, "VERSION:2.0");
    addLine(out, "PRODID:" + ProductId.toUtf8());
    for (int i = 0; i < batch.records.size(); ++i) {
        if (!isListedAction(i))
            continue;
        TodoLinks &own = links[i];
        sortUnique(own.related);
        sortUnique(own.contacts);
        out += TodoWriter(batch.records.at(i), own, stamp).write();
    }
    addLine(out, "END:VCALENDAR");
    return out;
}

} // namespace tovaro
