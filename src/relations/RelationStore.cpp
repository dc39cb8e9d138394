/*
 * Stores and removes links between records and keeps a child's ParentChild counter in step with
 * the links that name its parent. A pair of records is first put into kind order, which decides
 * the table and which record goes into IDFrom and IDTo. CreateLink and DeleteLink handle single
 * links, while LinkWriter does the same work with statements kept prepared between calls. Both
 * ways compare the relation with childRelation to decide which counters move, so a link and its
 * counters have to change together or not at all.
 */
#include "relations/RelationStore.h"

#include "fields/PictureFiles.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "fields/TextFunctions.h"
#include "fields/Values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

bool namesParent(const QVariant &relation, qint32 parentId)
{
    // The whole trimmed text has to match: "Parent - 12" names parent 12, but not 1 or 2. A Null
    // relation names nobody.
    return !relation.isNull() && trimSpaces(relation.toString()) == childRelation(parentId);
}

void addToParentChild(Database &db, const RecordRef &r, int delta)
{
    // Without ifnull a Null counter would stay Null, since Null plus 1 is Null in SQL.
    db.execute(u"UPDATE %1 SET ParentChild = ifnull(ParentChild, 0) + ?1 WHERE RecordID = ?2"_s.arg(kindName(r.kind)),
               {delta, r.id});
}

// The records that r is the parent of: the other record of every link that
// names r and whose relation is the child relation naming r's number.
QList<RecordRef> childrenOf(Database &db, const RecordRef &r)
{
    QList<RecordRef> children;
    for (const RecordKind other : allRecordKinds()) {
        const QString table = linkTableName(r.kind, other);
        QString sql;
        if (other == r.kind)
            sql = u"SELECT IDFrom, IDTo, Relation FROM %1 WHERE IDFrom = ?1 OR IDTo = ?1"_s.arg(table);
        else if (r.kind < other)
            sql = u"SELECT IDFrom, IDTo, Relation FROM %1 WHERE IDFrom = ?1"_s.arg(table);
        else
            sql = u"SELECT IDTo, IDFrom, Relation FROM %1 WHERE IDTo = ?1"_s.arg(table);
        Statement stmt = db.prepare(sql);
        stmt.bind(1, r.id);
        // Column 0 holds r's side, column 1 the other side, except in the
        // same-kind table where r may stand on either side.
        while (stmt.next()) {
            if (!namesParent(stmt.value(2), r.id))
                continue;
            const qint64 first = stmt.value(0).toLongLong();
            const qint64 second = stmt.value(1).toLongLong();
            // With r number 5, the same-kind rows 5 to 9 and 9 to 5 both give child 9.
            const qint64 child = (other != r.kind || first == r.id) ? second : first;
            // A child is listed once per matching link, so DeleteRecord lowers its counter by one
            // for each of them.
            children << RecordRef{other, static_cast<qint32>(child)};
        }
    }
    return children;
}

// The picture name comes from the database, so it may name anything: only a
// regular file inside the picture folder, also after links are followed, is
// ever removed.
void removePicture(const QString &pictureDir, const QString &picture)
{
    const std::optional<QString> path = PictureFilePath(pictureDir, picture);
    if (path && QFileInfo(*path).isFile())
        QFile::remove(*path);
}

} // namespace

bool KindOrderSwapped(RecordKind first, RecordKind second)
{
    return second < first;
}

LinkQueryText LinkQuery(const RecordRef &a, const RecordRef &b)
{
    const bool swapped = KindOrderSwapped(a.kind, b.kind);
    const RecordRef &from = swapped ? b : a;
    const RecordRef &to = swapped ? a : b;

    LinkQueryText query;
    query.table = linkTableName(from.kind, to.kind);
    query.idFrom = from.id;
    query.idTo = to.id;
    query.condition = u"(IDFrom = ?1 AND IDTo = ?2)"_s;
    // A same-kind pair may be stored either way round, so both directions are searched; the
    // numbered parameters let the same two values serve twice. The condition then has a bare OR:
    // anything joined to it with AND needs parentheses around it.
    if (from.kind == to.kind)
        query.condition += u" OR (IDFrom = ?2 AND IDTo = ?1)"_s;
    query.sql = u"SELECT * FROM %1 WHERE %2 LIMIT 1"_s.arg(query.table, query.condition);
    query.params = {from.id, to.id};
    return query;
}

QString childRelation(qint32 parentId)
{
    return u"Parent - "_s + QString::number(parentId);
}

bool CreateLink(Database &db, const RecordRef &a, const RecordRef &b, const QString &relation)
{
    const LinkQueryText query = LinkQuery(a, b);
    // The old link goes and the new one comes within one transaction, so that a failed insert
    // doesn't cost the pair its former link.
    Transaction transaction(db);
    DeleteLink(db, a, b);
    db.execute(u"INSERT INTO %1 (IDFrom, IDTo, Relation, LastWrite, LastWriteBy) VALUES (?1, ?2, ?3, ?4, ?5)"_s.arg(
                   query.table),
               {query.idFrom, query.idTo, relation, nowForDb(), CurrentUserName()});
    // Both ends are tested because records of different kinds can share a number: between Person
    // 12 and Place 12, "Parent - 12" raises both counters.
    if (namesParent(relation, a.id))
        IncrementParentChild(db, b);
    if (namesParent(relation, b.id))
        IncrementParentChild(db, a);
    transaction.commit();
    return true;
}

LinkWriter::LinkWriter(Database &db, QString stamp, QString user)
    : m_db(db)
    , m_stamp(std::move(stamp))
    , m_user(std::move(user))
{
}

LinkWriter::~LinkWriter() = default;

Statement &LinkWriter::statement(std::optional<Statement> &slot, const QString &sql)
{
    // sql counts only on the first use of a slot. Later calls get the statement already prepared,
    // whatever they pass, so a slot must belong to one text.
    if (!slot)
        slot.emplace(m_db.prepare(sql));
    return *slot;
}

namespace {

// Runs the statement with the values bound and leaves it ready for the next run.
template<typename Run>
auto runOnce(Statement &stmt, const QVariantList &params, Run run)
{
    try {
        stmt.bindAll(params);
        // run has to copy what it needs out of the row, because the statement is reset before the
        // caller sees the result.
        auto result = run(stmt);
        stmt.reset();
        return result;
    } catch (const DbError &) {
        try {
            stmt.reset();
        } catch (const DbError &) {
            // The same failure once more.
        }
        throw;
    }
}

int kindSlot(RecordKind kind)
{
    return static_cast<int>(kind);
}

} // namespace

void LinkWriter::addToCounter(const RecordRef &r, int delta)
{
    Statement &stmt = statement(
        m_counter[kindSlot(r.kind)],
        u"UPDATE %1 SET ParentChild = ifnull(ParentChild, 0) + ?1 WHERE RecordID = ?2"_s.arg(kindName(r.kind)));
    runOnce(stmt, {delta, r.id}, [](Statement &s) { return s.execute(); });
}

void LinkWriter::create(const RecordRef &a, const RecordRef &b, const QString &relation)
{
    const bool swapped = KindOrderSwapped(a.kind, b.kind);
    const RecordRef &from = swapped ? b : a;
    const RecordRef &to = swapped ? a : b;
    // A pair of kinds gets its own slot: values 1 and 2 give 1 * 4 + 2 = 6. The values have to
    // stay within 0 to 3, or two pairs could share a slot and with it a statement for the wrong
    // table.
    const int slot = kindSlot(from.kind) * 4 + kindSlot(to.kind);
    const QString table = linkTableName(from.kind, to.kind);
    const QVariantList ids{from.id, to.id};

    QString condition = u"(IDFrom = ?1 AND IDTo = ?2)"_s;
    if (from.kind == to.kind)
        condition += u" OR (IDFrom = ?2 AND IDTo = ?1)"_s;
    Statement &find =
        statement(m_find[slot], u"SELECT rowid, Relation FROM %1 WHERE %2 LIMIT 1"_s.arg(table, condition));
    const std::optional<std::pair<qint64, QVariant>> old =
        runOnce(find, ids, [](Statement &s) -> std::optional<std::pair<qint64, QVariant>> {
            if (!s.next())
                return std::nullopt;
            return std::pair{s.integer(0), s.value(1)};
        });

    // Only a link in place of another needs more than one change undone.
    std::optional<Transaction> savepoint;
    if (old) {
        savepoint.emplace(m_db);
        // The old link's counters are taken back before the new link's are raised, so replacing
        // "Parent - 12" with the same text leaves the counter as it was.
        if (namesParent(old->second, a.id))
            addToCounter(b, -1);
        if (namesParent(old->second, b.id))
            addToCounter(a, -1);
        Statement &remove = statement(m_delete[slot], u"DELETE FROM %1 WHERE rowid = ?1"_s.arg(table));
        runOnce(remove, {old->first}, [](Statement &s) { return s.execute(); });
    }
    Statement &insert = statement(
        m_insert[slot],
        u"INSERT INTO %1 (IDFrom, IDTo, Relation, LastWrite, LastWriteBy) VALUES (?1, ?2, ?3, ?4, ?5)"_s.arg(table));
    runOnce(insert, {from.id, to.id, relation, m_stamp, m_user}, [](Statement &s) { return s.execute(); });
    // Read right after the insert, before another one can change it; the handler below finds the
    // new row by it.
    const qint64 inserted = m_db.lastInsertRowId();
    QList<RecordRef> raised;
    try {
        if (namesParent(relation, a.id)) {
            addToCounter(b, +1);
            raised << b;
        }
        if (namesParent(relation, b.id)) {
            addToCounter(a, +1);
            raised << a;
        }
    } catch (const DbError &) {
        // Without a savepoint the changes are taken back by hand: first the counters that were
        // really raised, then the new row. With one, leaving without the commit undoes them.
        if (!savepoint) {
            for (const RecordRef &r : std::as_const(raised))
                addToCounter(r, -1);
            Statement &remove = statement(m_delete[slot], u"DELETE FROM %1 WHERE rowid = ?1"_s.arg(table));
            runOnce(remove, {inserted}, [](Statement &s) { return s.execute(); });
        }
        throw;
    }
    if (savepoint)
        savepoint->commit();
}

bool DeleteLink(Database &db, const RecordRef &a, const RecordRef &b)
{
    const LinkQueryText query = LinkQuery(a, b);
    Transaction transaction(db);
    qint64 rowId = 0;
    QVariant relation;
    {
        // The inner block ends this query before its table is written to.
        Statement find =
            db.prepare(u"SELECT rowid, Relation FROM %1 WHERE %2 LIMIT 1"_s.arg(query.table, query.condition));
        find.bindAll(query.params);
        if (!find.next())
            return false;
        rowId = find.value(0).toLongLong();
        relation = find.value(1);
    }
    if (namesParent(relation, a.id))
        DecrementParentChild(db, b);
    if (namesParent(relation, b.id))
        DecrementParentChild(db, a);
    // Deleting by rowid removes exactly the row whose relation was read above, the one the
    // counters were lowered for.
    db.execute(u"DELETE FROM %1 WHERE rowid = ?1"_s.arg(query.table), {rowId});
    transaction.commit();
    return true;
}

void IncrementParentChild(Database &db, const RecordRef &r)
{
    addToParentChild(db, r, +1);
}

void DecrementParentChild(Database &db, const RecordRef &r)
{
    addToParentChild(db, r, -1);
}

bool DeleteRecord(Database &db, const RecordRef &r, const QString &pictureDir)
{
    Transaction transaction(db);
    QString picture;
    {
        Statement find = db.prepare(u"SELECT Picture FROM %1 WHERE RecordID = ?1 LIMIT 1"_s.arg(kindName(r.kind)));
        find.bind(1, r.id);
        if (!find.next())
            return false;
        picture = find.value(0).toString();
    }
    for (const RecordRef &child : childrenOf(db, r))
        DecrementParentChild(db, child);
    db.execute(u"DELETE FROM %1 WHERE RecordID = ?1"_s.arg(kindName(r.kind)), {r.id});
    transaction.commit();

    // The file goes only after the commit, since no rollback could bring it back: if the commit
    // fails, the record still has its picture.
    removePicture(pictureDir, picture);
    return true;
}

} // namespace tovaro
