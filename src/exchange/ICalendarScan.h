#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tovaro {

// One content line of an iCalendar file, its folds joined, with the file's
// line it began on.
struct ICalendarLine
{
    QByteArray text;
    int line = 0;

    // The name before the first ';' or ':', in upper case.
    QByteArray name() const;
    // What follows the first ':' outside double quotes.
    QByteArray value() const;
};

// A VTODO as the file has it: its own lines, without those of the
// components inside it (alarms), and whether its END:VTODO came.
struct ICalendarTodoBlock
{
    int line = 0;
    QList<ICalendarLine> lines;
    bool closed = false;
};

// What a quick pass over the file finds: the todos, wherever they stand,
// and the text of each VTIMEZONE. The pass keeps no tree and no recursion,
// so deep nesting and long lines cost only their bytes.
struct ICalendarScan
{
    QList<ICalendarTodoBlock> todos;
    QList<QByteArray> timezones;
    bool calendarSeen = false; // a BEGIN:VCALENDAR line
};

ICalendarScan scanICalendar(const QByteArray &bytes);

} // namespace tovaro
