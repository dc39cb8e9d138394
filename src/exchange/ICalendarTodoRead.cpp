#include "exchange/ICalendarTodo.h"

#include "exchange/ICalendarText.h"
#include "exchange/LibIcal.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <map>
#include <utility>

namespace tovaro::icalendar {

using namespace Qt::StringLiterals;

namespace {

// libical's parser slows down more than linearly on long lines: longer
// values go past it, and a VTIMEZONE is never that long.
constexpr qsizetype LongValue = 16 * 1024;
constexpr qsizetype LongTimezone = 64 * 1024;
// libical takes a tenth of a second to expand a zone that begins in the year
// 1 up to the year 9999; a file needs only a few.
constexpr std::size_t MaxZones = 16;

// Real zones change once or twice a year; any other rule could make
// libical expand millions of changes.
bool changesYearly(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        // The text is split at '\n' only, so trimming also takes off the '\r' that would otherwise
        // cling to the last part of the rule.
        const ICalendarLine rule{line.trimmed(), 0};
        if (rule.name() != "RRULE")
            continue;
        // Every part of the rule must be one of the known harmless ones. A semicolon at the end
        // leaves an empty part, which matches no key, so such a zone is refused too.
        for (const QByteArray &part : rule.value().toUpper().split(';')) {
            const qsizetype equals = part.indexOf('=');
            const QByteArray key = part.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
            // Values are counted by their commas: BYMONTH=3 is one value and passes, BYMONTH=3,10
            // is two and would mean two changes a year. BYMONTHDAY may hold seven, because
            // BYDAY=SU with BYMONTHDAY=8,9,10,11,12,13,14 still picks a single Sunday.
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
        // Building the text also fills m_texts and m_longValues, which take() relies on; it has to
        // come before the loop over the properties.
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
            // Stateless makes a sequence cut off at the end of the line count as an error;
            // otherwise the decoder would wait for more bytes and the fallback would not be tried.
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
            // The text is kept before the line is shortened below, so the queue holds the whole
            // value and not the token.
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
        // The round at i == value.size() appends what follows the last comma; an empty value thus
        // gives one empty text. A backslash takes the next byte with it, so "a\,b,c" is cut once,
        // into "a\,b" and "c".
        for (qsizetype i = 0; i <= value.size(); ++i) {
            if (i < value.size() && value.at(i) == '\\') {
                ++i;
            } else if (i == value.size() || value.at(i) == ',') {
                texts << unescapeText(QByteArrayView(value).sliced(start, i - start));
                start = i + 1;
            }
        }
    }

    // Decides both which texts are kept and which are asked for again. If the two sides used
    // different rules, a property would get the text of another one.
    static bool isText(const QByteArray &name)
    {
        static const QSet<QByteArray> texts{"UID", "SUMMARY", "DESCRIPTION", "CONTACT", "RELATED-TO"};
        const ExtraProperty *extra = extraByProperty(name);
        return texts.contains(name) || (extra && extra->text);
    }

    // Hands out the kept texts of a name in file order, one per call, and nothing once they are
    // used up. Each call moves on, so a property's text may be asked for only once.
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

    // Reads the first line of this name as the file has it, not the cleaned line libical saw. This
    // is how a value that libical changed or rejected can still be shown; without such a line it
    // is empty.
    QString rawValue(const QByteArray &name) const
    {
        const ICalendarLine *line = lineOf(name);
        return line ? QString::fromUtf8(line->value()).trimmed() : QString();
    }

    // Looks in three places in turn: the kept text of the line, then the long value behind a
    // token, then what libical itself gives. A property without a value gives an empty string.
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

    // An absent parameter and an empty one both give an empty string here; relationWords() needs
    // the difference and therefore asks libical first.
    QString parameter(icalproperty *property, const char *name) const
    {
        const char *value = icalproperty_get_parameter_as_string(property, name);
        return value ? QString::fromUtf8(value) : QString();
    }

    // Puts one property where it belongs. Summary, description, priority, status and the three
    // times keep the first one found, while relations, contacts and extra properties add up.
    void take(icalproperty *property)
    {
        const QByteArray name = icalproperty_get_property_name(property);
        if (name == "X-LIC-ERROR") {
            takeError(textOf(property));
        } else if (name == "UID") {
            // A blank UID does not count, so a later one can still fill the place.
            if (m_result.record.uid.isEmpty())
                m_result.record.uid = textOf(property).trimmed();
        } else if (name == "SUMMARY") {
            if (!m_summary)
                m_summary = textOf(property);
        } else if (name == "DESCRIPTION") {
            if (!m_description)
                m_description = textOf(property);
        } else if (name == "PRIORITY") {
            // The value is kept as written, number or not; fill() decides whether it fits the
            // column or becomes a line of the description.
            if (!m_priority)
                m_priority = rawValue(name);
        } else if (name == PriorityProperty) {
            bool ok = false;
            const int priority = rawValue(name).toInt(&ok);
            // The range is that of a signed 16-bit number. A value outside it, such as 40000, or
            // one that is no number is passed over, and PRIORITY then counts.
            if (ok && priority >= -32768 && priority <= 32767)
                m_tovaroPriority = priority;
        } else if (name == "STATUS") {
            if (!m_status)
                m_status = textOf(property).trimmed();
        } else if (name == "DTSTART" || name == "DUE" || name == "COMPLETED") {
            std::optional<QString> &target = name == "DTSTART" ? m_started : name == "DUE" ? m_due : m_completed;
            // timeOf() gives nothing for a bad date but also sets the problem, which ends the loop
            // in read().
            if (!target)
                target = timeOf(property, name);
        } else if (name == "RELATED-TO") {
            const QString uid = textOf(property).trimmed();
            QString type = parameter(property, "RELTYPE").toUpper();
            // PARENT is what iCalendar means when RELTYPE is not given.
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
            // Becomes one "label: value" line of the description. The writer finds the label again
            // at the first ": ", so this form must stay the same on both sides.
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
        // Finds the property the message is about: "for SUMMARY property" gives SUMMARY. Without a
        // match the name is empty, and the message ends up as a plain note.
        static const QRegularExpression subject(u"(?:in|for) ([A-Za-z0-9-]+) property"_s);
        const QByteArray name = subject.match(message).captured(1).toUpper().toLatin1();
        if (message.startsWith(u"No value"_s)) {
            // A property without a value has its text in the queue as well. It must be taken out
            // here, or the next property of the same name would get this empty text instead of its
            // own.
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
        // QDate turns down month 13 and QTime hour 25. The clock is checked only for a value with
        // a time, since a DATE has none.
        if (!date.isValid() || time.year < 1 || time.year > 9999 || (!time.is_date && !clock.isValid())) {
            m_result.problem = u"%1 is no date or time (%2)"_s.arg(QString::fromLatin1(name), rawValue(name));
            return std::nullopt;
        }
        // A day without a time is stored as midnight; the writer in turn takes midnight for a day
        // without a time.
        if (time.is_date)
            return storedText(date, QTime(0, 0));
        if (icaltime_is_utc(time))
            return storedText(QDateTime(date, clock, Qt::UTC).toLocalTime());
        const QByteArray zone = icalproperty_get_parameter_as_string(property, "TZID");
        // A time with neither UTC mark nor TZID is a wall clock time and is stored unchanged.
        if (zone.isEmpty())
            return storedText(date, clock);
        if (const std::optional<QDateTime> local = m_zones.toLocal(date, clock, zone))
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
            // Lengths count code points, not UTF-16 units. Only a shortened name needs the line
            // with the whole summary.
            if (codePoints(*m_summary) > NameLength)
                lines << SummaryLabel + u": "_s + lineValue(*m_summary);
        }
        // The program's own property wins because it can hold numbers that PRIORITY cannot.
        // Without it, PRIORITY:5 becomes the value 5, while PRIORITY:0 or PRIORITY:12 becomes a
        // line.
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
        // The completion date goes into its column only when the status agrees or is missing.
        // IN-PROCESS with a COMPLETED date gives two lines instead, and STATUS:COMPLETED without a
        // date gives a status line.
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
    // The whole value for each token that stands in for it in libical's text.
    QHash<QByteArray, QByteArray> m_longValues;
    // The kept texts by property name in file order; m_nextText counts how many of each have been
    // handed out.
    QHash<QByteArray, QStringList> m_texts;
    QHash<QByteArray, int> m_nextText;
    std::optional<QString> m_summary, m_description, m_priority, m_status, m_started, m_due, m_completed;
    std::optional<int> m_tovaroPriority;
    QStringList m_extras;
};

} // namespace

// Keeps libical's types within this source file; the class itself only holds a pointer to it.
struct Zones::Own
{
    std::map<QByteArray, libical::Timezone> zones;
};

Zones::Zones()
    : m_own(std::make_unique<Own>())
{
}

// Defined here because Own has to be a complete type where its unique_ptr deletes it.
Zones::~Zones() = default;

// Size, number and rules are checked on the bare text, before libical gets to see it. A zone that
// is refused is not fatal: times naming it can still find a system zone in toLocal().
void Zones::add(const QByteArray &text, QStringList &notes)
{
    if (text.size() > LongTimezone) {
        notes << u"a VTIMEZONE of %1 bytes left out"_s.arg(text.size());
        return;
    }
    if (m_own->zones.size() >= MaxZones) {
        // m_full remembers that the note was made, so a file with a hundred zones gets it once.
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
    // When this fails the component still belongs to its own handle, and both are freed on return.
    if (!icaltimezone_set_component(zone.get(), component.get()))
        return;
    component.release(); // the zone owns it now
    const char *id = icaltimezone_get_tzid(zone.get());
    // The first zone with an id wins; a later one, or one without an id, is freed at the end of
    // the function. The key is a copy, so it does not depend on the zone's memory.
    if (id && !m_own->zones.contains(id))
        m_own->zones.emplace(QByteArray(id), std::move(zone));
}

// Asks the zones of the file first, because a file may give a well-known name its own rules. Only
// then does the system get its turn, first by the name itself and then by the Windows name of a
// zone. Nothing is returned when neither knows the id.
std::optional<QDateTime> Zones::toLocal(const QDate &date, const QTime &clock, const QByteArray &id)
{
    if (auto own = m_own->zones.find(id); own != m_own->zones.end()) {
        icaltimetype time = icaltime_null_time();
        time.year = date.year();
        time.month = date.month();
        time.day = date.day();
        time.hour = clock.hour();
        time.minute = clock.minute();
        time.second = clock.second();
        // Takes the clock time as one of that zone: 10:00 at two hours ahead of UTC is 08:00 UTC,
        // which is then turned into the system's local time.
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
        // An invalid zone is remembered as well, so an unknown id is looked up once and not for
        // every time that names it.
        known = m_system.insert(id, zone);
    }
    if (!known->isValid())
        return std::nullopt;
    return QDateTime(date, clock, *known).toLocalTime();
}

TodoRead readTodo(const ICalendarTodoBlock &block, Zones &zones)
{
    return TodoReader(block, zones).read();
}

} // namespace tovaro::icalendar
