#pragma once

#include "exchange/ExchangeBatch.h"
#include "exchange/ICalendarScan.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <memory>
#include <optional>

// One VTODO read into an action's values, or written from them.
namespace tovaro::icalendar {

// The time zones of one file: its own VTIMEZONEs first, then the system's by
// name (IANA or Windows).
class Zones
{
public:
    Zones();
    ~Zones();
    void add(const QByteArray &text, QStringList &notes);
    // The local time a time of the zone named id is, or nothing for a zone
    // that is not known.
    std::optional<QDateTime> toLocal(const QDate &date, const QTime &time, const QByteArray &id);

private:
    struct Own;
    std::unique_ptr<Own> m_own; // libical's zones, by TZID
    bool m_full = false;
    QHash<QByteArray, QTimeZone> m_system;
};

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

TodoRead readTodo(const ICalendarTodoBlock &block, Zones &zones);

// The RELATED-TO and CONTACT lines of a todo, as they are written.
struct TodoLinks
{
    QList<QByteArray> related;
    QList<QByteArray> contacts;
};

// The VTODO of an action. The Description's last lines that reading made
// from properties are written as those properties again, when the todo then
// reads back as the same values.
QByteArray writeTodo(const ExchangeRecord &record, const TodoLinks &links, const QDateTime &stamp);

} // namespace tovaro::icalendar
