#pragma once

#include "data/Database.h"
#include "fields/RecordKind.h"

#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

namespace tovaro {


// The query that finds the link between two records, with its parameters
// bound to the two record numbers.
struct LinkQueryText
{
    QString table;       // the link table, e.g. "Person_Place"
    qint32 idFrom = 0;   // the record that is stored in IDFrom
    qint32 idTo = 0;     // the record that is stored in IDTo
    QString condition;   // the WHERE condition, with ?1 = idFrom and ?2 = idTo
    QString sql;         // "SELECT * FROM <table> WHERE <condition> LIMIT 1"
    QVariantList params; // {idFrom, idTo}
};

// True when a record of kind second goes into IDFrom of the link it shares
// with a record of kind first, that is when second comes earlier in the
// kind order.
bool KindOrderSwapped(RecordKind first, RecordKind second);

// Same-kind pairs are found in either direction.
LinkQueryText LinkQuery(const RecordRef &a, const RecordRef &b);

// "Parent - " followed by the parent's record number.
QString childRelation(qint32 parentId);

// Writes the link between a and b, replacing any link between them, and
// raises the child's counter when the relation is a child relation naming one
// of them. For a same-kind pair a goes into IDFrom. Returns true. Engine
// errors (a record that does not exist, a relation over 50 characters) are
// thrown as DbError and leave the database unchanged.
bool CreateLink(Database &db, const RecordRef &a, const RecordRef &b, const QString &relation);

// CreateLink for many links in a row, as an import writes them: each
// statement is made once, and the time and user are those given.
class LinkWriter
{
public:
    LinkWriter(Database &db, QString stamp, QString user);
    ~LinkWriter();
    LinkWriter(const LinkWriter &) = delete;
    LinkWriter &operator=(const LinkWriter &) = delete;

    // As CreateLink: replaces any link between a and b; an engine error
    // leaves the database unchanged.
    void create(const RecordRef &a, const RecordRef &b, const QString &relation);

private:
    Statement &statement(std::optional<Statement> &slot, const QString &sql);
    void addToCounter(const RecordRef &r, int delta);

    Database &m_db;
    QString m_stamp;
    QString m_user;
    // By link table (from kind * 4 + to kind), and by kind for the counters.
    std::array<std::optional<Statement>, 16> m_find;
    std::array<std::optional<Statement>, 16> m_insert;
    std::array<std::optional<Statement>, 16> m_delete;
    std::array<std::optional<Statement>, 4> m_counter;
};

// Removes the link between a and b and lowers the child's counter when it was
// a child link. True when a link was removed.
bool DeleteLink(Database &db, const RecordRef &a, const RecordRef &b);

// Add 1 to or subtract 1 from the record's ParentChild (Null counts as 0).
// A missing record is left alone.
void IncrementParentChild(Database &db, const RecordRef &r);
void DecrementParentChild(Database &db, const RecordRef &r);

// Deletes the record; its link rows go with it by the schema's cascade. The
// children it leaves, in any of the four link tables of its kind, have their
// counters lowered. Its picture file is deleted when it lies inside
// pictureDir. True when the record was found and deleted.
bool DeleteRecord(Database &db, const RecordRef &r, const QString &pictureDir);

} // namespace tovaro
