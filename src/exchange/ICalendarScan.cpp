#include "exchange/ICalendarScan.h"

#include <QHash>

namespace tovaro {

namespace {

// A colon inside quotes belongs to a parameter: in ATTENDEE;CN="a:b":x the value is x. Gives -1
// when there is no such colon.
qsizetype valueStart(const QByteArray &text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i + 1;
    }
    return -1;
}

class Scanner
{
public:
    // Works once per Scanner, as the state is not reset and the result is moved out.
    ICalendarScan scan(const QByteArray &bytes)
    {
        ICalendarLine current;
        bool haveCurrent = false;
        int lineNumber = 0;
        qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (pos < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0)
                end = bytes.size();
            ++lineNumber;
            QByteArrayView physical(bytes.constData() + pos, end - pos);
            if (physical.endsWith('\r'))
                physical.chop(1);
            pos = end + 1;
            if (haveCurrent && !physical.isEmpty() && (physical.front() == ' ' || physical.front() == '\t')) {
                // Folds are joined as bytes, before any decoding, so a UTF-8 sequence split by a
                // fold becomes whole again.
                current.text.append(physical.sliced(1));
                continue;
            }
            if (haveCurrent)
                take(current);
            // A line that begins with a blank but follows no line is no fold:
            // it is read without the blank, as every reader after us will.
            while (!physical.isEmpty() && (physical.front() == ' ' || physical.front() == '\t'))
                physical = physical.sliced(1);
            // An empty line ends the current one, so a blank-led line after it is not taken as a
            // fold.
            haveCurrent = !physical.isEmpty();
            current = ICalendarLine{physical.toByteArray(), lineNumber};
        }
        if (haveCurrent)
            take(current);
        if (m_todo >= 0)
            endTodo(false);
        return std::move(m_result);
    }

private:
    void take(const ICalendarLine &line)
    {
        const QByteArray name = line.name();
        if (name == "BEGIN")
            begin(line.value().trimmed().toUpper(), line);
        else if (name == "END")
            end(line.value().trimmed().toUpper(), line);
        else if (m_todo >= 0 && m_stack.size() == m_todo + 1)
            m_result.todos.last().lines.append(line);
        else if (m_timezone >= 0)
            addTimezoneLine(line);
    }

    void begin(const QByteArray &component, const ICalendarLine &line)
    {
        // A todo cannot hold another todo or a calendar: its END is missing.
        if (m_todo >= 0 && (component == "VTODO" || component == "VCALENDAR"))
            popTo(m_todo);
        push(component);
        if (m_timezone >= 0) {
            addTimezoneLine(line);
        } else if (m_todo < 0) {
            if (component == "VTODO") {
                m_todo = int(m_stack.size()) - 1;
                m_result.todos.append(ICalendarTodoBlock{line.line, {}, false});
            } else if (component == "VTIMEZONE") {
                m_timezone = int(m_stack.size()) - 1;
                m_timezoneText.clear();
                addTimezoneLine(line);
            } else if (component == "VCALENDAR") {
                m_result.calendarSeen = true;
            }
        }
    }

    void end(const QByteArray &component, const ICalendarLine &line)
    {
        // The count spares a search of the whole stack for a stray END and guarantees that the
        // loop below finds a match. The levels that loop passes are popped at the end, so the
        // walks stay cheap in total.
        if (m_counts.value(component) == 0)
            return; // an END that nothing opened
        qsizetype at = m_stack.size() - 1;
        while (m_stack.at(at) != component)
            --at;
        // Inner END lines and END:VTIMEZONE belong to the zone's text; the END of a component
        // around it does not.
        if (m_timezone >= 0 && at >= m_timezone)
            addTimezoneLine(line);
        // A todo closed above its own level lacks its END:VTODO.
        const bool todoClosed = m_todo >= 0 && at == m_todo;
        const bool timezoneClosed = m_timezone >= 0 && at == m_timezone;
        if (m_todo >= 0 && at <= m_todo)
            endTodo(todoClosed);
        // A zone closed only by an outer END is incomplete, and its text is not kept.
        if (m_timezone >= 0 && at <= m_timezone) {
            if (timezoneClosed)
                m_result.timezones.append(m_timezoneText);
            m_timezone = -1;
        }
        while (m_stack.size() > at)
            pop();
    }

    void popTo(qsizetype size)
    {
        if (m_todo >= size)
            endTodo(false);
        if (m_timezone >= size)
            m_timezone = -1;
        while (m_stack.size() > size)
            pop();
    }

    void endTodo(bool closed)
    {
        m_result.todos.last().closed = closed;
        m_todo = -1;
    }

    void addTimezoneLine(const ICalendarLine &line)
    {
        m_timezoneText.append(line.text);
        m_timezoneText.append("\r\n");
    }

    // push and pop keep m_counts equal to the number of times each name stands in m_stack, which
    // end relies on.
    void push(const QByteArray &component)
    {
        m_stack.append(component);
        ++m_counts[component];
    }

    void pop()
    {
        --m_counts[m_stack.last()];
        m_stack.removeLast();
    }

    ICalendarScan m_result;
    QList<QByteArray> m_stack;
    QHash<QByteArray, int> m_counts;
    int m_todo = -1;     // the stack level of the open todo
    int m_timezone = -1; // the stack level of the open VTIMEZONE
    QByteArray m_timezoneText;
};

} // namespace

QByteArray ICalendarLine::name() const
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != ';' && text.at(end) != ':')
        ++end;
    return text.left(end).trimmed().toUpper();
}

QByteArray ICalendarLine::value() const
{
    const qsizetype start = valueStart(text);
    return start < 0 ? QByteArray() : text.mid(start);
}

ICalendarScan scanICalendar(const QByteArray &bytes)
{
    return Scanner().scan(bytes);
}

} // namespace tovaro
