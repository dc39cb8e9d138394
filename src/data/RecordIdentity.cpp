#include "data/RecordIdentity.h"

#include "data/Database.h"

#include <QRandomGenerator>

namespace tovaro {

using namespace Qt::StringLiterals;

QString identityColumn(RecordKind kind)
{
    return kindName(kind) + u"ID"_s;
}

QString identityTableSql()
{
    QStringList parts{u"UID TEXT NOT NULL UNIQUE CHECK (length(UID) <= %1)"_s.arg(UidSize)};
    QStringList keys;
    QStringList set;
    for (RecordKind kind : allRecordKinds()) {
        const QString column = identityColumn(kind);
        parts << column + u" INTEGER"_s;
        keys << u"CONSTRAINT Identity%1 FOREIGN KEY (%2) REFERENCES %1 (RecordID) ON DELETE CASCADE"_s.arg(
            kindName(kind), column);
        set << u"(%1 IS NOT NULL)"_s.arg(column);
    }
    parts << keys;
    parts << u"CHECK (%1 = 1)"_s.arg(set.join(u" + "_s));
    return u"CREATE TABLE %1 (\n    %2\n)"_s.arg(IdentityTable, parts.join(u",\n    "_s));
}

QStringList identityIndexSql()
{
    // One identity per record; the cascade looks rows up by record. Each
    // row names one kind, so each index leaves out the rows of the others.
    QStringList statements;
    for (RecordKind kind : allRecordKinds())
        statements << u"CREATE UNIQUE INDEX IF NOT EXISTS %1_%2 ON %1 (%2) WHERE %2 IS NOT NULL"_s.arg(
            IdentityTable, identityColumn(kind));
    return statements;
}

void createIdentityTable(Database &db)
{
    Transaction transaction(db);
    if (!db.tableExists(IdentityTable))
        db.exec(identityTableSql());
    for (const QString &sql : identityIndexSql())
        db.exec(sql);
    transaction.commit();
}

QString recordUid(Database &db, const RecordRef &record)
{
    return db.scalar(u"SELECT UID FROM %1 WHERE %2 = ?1"_s.arg(IdentityTable, identityColumn(record.kind)), {record.id})
        .toString();
}

std::optional<qint32> recordWithUid(Database &db, RecordKind kind, const QString &uid)
{
    const QString column = identityColumn(kind);
    const QVariant id =
        db.scalar(u"SELECT %2 FROM %1 WHERE UID = ?1 AND %2 IS NOT NULL"_s.arg(IdentityTable, column), {uid});
    if (id.isNull())
        return std::nullopt;
    return static_cast<qint32>(id.toLongLong());
}

void setRecordUid(Database &db, const RecordRef &record, const QString &uid)
{
    const QString column = identityColumn(record.kind);
    Transaction transaction(db);
    db.execute(u"DELETE FROM %1 WHERE %2 = ?1 OR (UID = ?2 AND %2 IS NOT NULL)"_s.arg(IdentityTable, column),
               {record.id, uid});
    if (!uid.isEmpty())
        db.execute(u"INSERT INTO %1 (UID, %2) VALUES (?1, ?2)"_s.arg(IdentityTable, column), {uid, record.id});
    transaction.commit();
}

QString newUid()
{
    // A random (version 4) UUID from the securely seeded generator: asking
    // the system for each one costs a call per record of a large export.
    quint64 high = QRandomGenerator::global()->generate64();
    quint64 low = QRandomGenerator::global()->generate64();
    high = (high & ~quint64(0xf000)) | 0x4000;
    low = (low & ~(quint64(0xc) << 60)) | (quint64(0x8) << 60);
    // Written digit by digit: an export of many records makes many of them.
    static constexpr char16_t Digits[] = u"0123456789abcdef";
    QString uid(36, Qt::Uninitialized);
    QChar *out = uid.data();
    for (int nibble = 0; nibble < 32; ++nibble) {
        if (nibble == 8 || nibble == 12 || nibble == 16 || nibble == 20)
            *out++ = u'-';
        const quint64 half = nibble < 16 ? high : low;
        *out++ = QChar(Digits[(half >> (60 - 4 * (nibble % 16))) & 0xf]);
    }
    return uid;
}

} // namespace tovaro
