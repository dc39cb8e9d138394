#pragma once

#include "fields/RecordKind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

class Database;

using namespace Qt::StringLiterals;

// Every record that travelled through an exchange file keeps the stable
// identity the file gave it, or that its first export gave it, in one table
// beside the records: a UID and the one record it belongs to. Deleting the
// record deletes its identity by the cascade.
inline const QString IdentityTable = u"RecordIdentity"_s;
inline constexpr int UidSize = 255;

// The column of RecordIdentity that names a record of the kind: "PersonID".
QString identityColumn(RecordKind kind);

QString identityTableSql();
// Its indexes, as CREATE INDEX statements.
QStringList identityIndexSql();
// Makes the table and its indexes where they are missing.
void createIdentityTable(Database &db);

// The record's identity; empty when it has none.
QString recordUid(Database &db, const RecordRef &record);
// The record of the kind with that identity.
std::optional<qint32> recordWithUid(Database &db, RecordKind kind, const QString &uid);
// Gives the record that identity, in place of the one it had; another record
// of the kind that held it loses it. An empty uid takes the record's away.
// Throws DbError when a record of another kind holds it, or the record does
// not exist.
void setRecordUid(Database &db, const RecordRef &record, const QString &uid);
// A new identity: a lowercase UUID without braces.
QString newUid();

} // namespace tovaro
