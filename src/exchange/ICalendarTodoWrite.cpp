/*
 * Writes one record as a VTODO. It first tries to undo what the reader did: the last paragraph of
 * the description is taken apart into labelled lines, and these become properties again. That
 * candidate counts only if readTodo() gets the same six columns back from it. Otherwise the whole
 * description goes out as plain text, so a user's paragraph that merely looks like such lines is
 * not changed.
 */
#include "exchange/ICalendarTodo.h"

#include "exchange/ICalendarText.h"

namespace tovaro::icalendar {

using namespace Qt::StringLiterals;

namespace {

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
            // The last blank line separates text from lines: "Call back\n\nlabel: value" gives the
            // description "Call back" and one line. Without a gap the whole text is tried as
            // lines, and the candidate has no DESCRIPTION.
            const qsizetype gap = text.lastIndexOf(u"\n\n"_s);
            QList<std::pair<QString, QString>> lines;
            if (readLines(gap < 0 ? text : text.mid(gap + 2), lines)) {
                const QByteArray candidate =
                    todo(gap < 0 ? std::optional<QString>() : std::optional<QString>(text.left(gap)), lines);
                if (readsBack(candidate))
                    return candidate;
            }
        }
        // A null description writes no DESCRIPTION at all, an empty one writes an empty property;
        // the two stay apart when read again.
        return todo(description.isNull() ? std::optional<QString>() : description.toString(), {});
    }

private:
    // The lines of a Description's last paragraph, when each is one this
    // mapping writes.
    static bool readLines(const QString &paragraph, QList<std::pair<QString, QString>> &lines)
    {
        // One line that does not fit turns down the whole paragraph, since a mixture of text and
        // lines could not be put together again in the same form.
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
        // No zones are needed, because the times in the candidate carry no TZID.
        Zones zones;
        const TodoRead read = readTodo(scan.todos.first(), zones);
        if (!read.problem.isEmpty())
            return false;
        for (const QString &column : {u"Name"_s, u"Priority"_s, u"DateStarted"_s, u"DateCompletedEstimate"_s,
                                      u"DateCompletedActual"_s, u"Description"_s}) {
            const QVariant mine = m_record.values.value(column);
            const QVariant back = read.record.values.value(column);
            // Null is compared on its own, as a null and an empty value have the same text.
            // Comparing as text lets numbers of different integer types count as equal.
            if (mine.isNull() != back.isNull() || mine.toString() != back.toString())
                return false;
        }
        return true;
    }

    QByteArray todo(const std::optional<QString> &description, const QList<std::pair<QString, QString>> &lines) const
    {
        // Gives the first line with this label. Extra properties do not come through here: the
        // loop further down writes each of them, even when a label repeats.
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

        // The line holds the whole summary, while the Name column may hold only its beginning, so
        // the line goes first.
        if (const std::optional<QString> summary = lineFor(SummaryLabel))
            addLine(out, "SUMMARY:" + escapeText(*summary));
        else if (const QVariant name = values.value(u"Name"_s); !name.isNull())
            addLine(out, "SUMMARY:" + escapeText(name.toString()));

        if (const std::optional<QString> priorityLine = lineFor(PriorityLabel)) {
            addLine(out, "PRIORITY:" + priorityLine->toUtf8());
        } else if (const QVariant priority = values.value(u"Priority"_s); !priority.isNull()) {
            const qint64 number = priority.toLongLong();
            // PRIORITY allows 1 to 9 here: 5 is written as PRIORITY:5, while 0 or 12 goes into the
            // program's own property, which the reader takes without that limit.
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
        // The column wins over the lines. Only without it are the status and completion lines
        // used, which is how a status that contradicts its date comes back; a completion line that
        // is no stored time is passed over.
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
        // Relations and contacts come as finished property lines and are not escaped again.
        for (const QByteArray &line : m_links.related)
            addLine(out, line);
        for (const QByteArray &line : m_links.contacts)
            addLine(out, line);
        addLine(out, "END:VTODO");
        return out;
    }

    // The record and links are only referenced and must outlive the writer.
    const ExchangeRecord &m_record;
    const TodoLinks &m_links;
    QDateTime m_stamp;
};

} // namespace

QByteArray writeTodo(const ExchangeRecord &record, const TodoLinks &links, const QDateTime &stamp)
{
    return TodoWriter(record, links, stamp).write();
}

} // namespace tovaro::icalendar
