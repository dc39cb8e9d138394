#include "exchange/ICalendarMapping.h"

#include "exchange/Exchange.h"
#include "exchange/ICalendarScan.h"
#include "exchange/ICalendarText.h"
#include "exchange/ICalendarTodo.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tovaro {

using namespace Qt::StringLiterals;
using namespace icalendar;

namespace {

const QByteArray ProductId = "-//Tovaro//Tovaro//EN";

// The file and line are left out of the key, so that the same link stated on two lines counts as
// one.
QString linkKey(const ExchangeLink &link)
{
    return u"%1|%2|%3|%4|%5|%6"_s.arg(link.from)
        .arg(link.to)
        .arg(link.toUid, link.toName)
        .arg(int(link.type))
        .arg(link.relation);
}

// std::unique drops only equal neighbours, so the sort must come first. It also makes the lines
// come out the same whatever the order of the links.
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
        TodoRead read = readTodo(block, zones);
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
    // Adds a link unless an equal one is there already; the first one seen keeps its line.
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
                // The child must be link.from, which has to be a record of this batch, so a
                // subtask from elsewhere can only be noted.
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
            // The to of a contact stays -1: the person is known by name alone.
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

    // Keyed by record index, with the lines already escaped but not yet folded.
    QHash<int, TodoLinks> links;
    for (const ExchangeLink &link : batch.links) {
        // A to of -1 passes, as it stands for a record outside the batch; later uses of link.to as
        // an index check for it.
        if (link.from < 0 || link.from >= batch.records.size() || link.to >= batch.records.size())
            continue;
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
        // The action may be at either end. Where the other end is no Person, the name stays empty
        // and nothing is written.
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
        // The words a reader assumes without them are left out.
        if (action >= 0 && !name.isEmpty())
            links[action].contacts << "CONTACT" + (link.relation == u"Contact"_s ? QByteArray() : words) + ':'
                                          + escapeText(name);
    }

    QByteArray out;
    addLine(out, "BEGIN:VCALENDAR");
    addLine(out, "VERSION:2.0");
    addLine(out, "PRODID:" + ProductId);
    for (int i = 0; i < batch.records.size(); ++i) {
        if (!isListedAction(i))
            continue;
        // An action without links gets an empty entry here, which sorts and writes like the
        // others.
        TodoLinks &own = links[i];
        sortUnique(own.related);
        sortUnique(own.contacts);
        out += writeTodo(batch.records.at(i), own, stamp);
    }
    addLine(out, "END:VCALENDAR");
    return out;
}

} // namespace tovaro
