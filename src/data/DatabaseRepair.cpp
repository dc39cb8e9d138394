#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"
#include "data/Logging.h"
#include "data/RecordIdentity.h"
#include "data/Schema.h"
#include "data/Upgrade.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

QString Quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

QString Key(const QString &name)
{
    return name.toLower();
}

struct SchemaEntry
{
    QString type;
    QString name;
    QString sql;
};

// Reads what still reads of one table: forward in rowid order up to the
// first error, then backward from the end down to the last row read, so that
// a damaged page loses only its own rows. The first column is the rowid.
// Gives false when an error stopped the reading.
bool readRows(Database &db, const QString &table, const QString &columns, const std::function<void(Statement &)> &row,
              std::optional<DbError> &firstError)
{
    const QString select = u"SELECT rowid, %1 FROM %2"_s.arg(columns, Quoted(table));
    std::optional<qint64> last;
    try {
        Statement stmt = db.prepare(select + u" ORDER BY rowid"_s);
        while (stmt.next()) {
            last = stmt.value(0).toLongLong();
            row(stmt);
        }
        return true;
    } catch (const DbError &e) {
        if (!firstError)
            firstError = e;
    }
    try {
        Statement stmt = db.prepare(select + (last ? u" WHERE rowid > ?1"_s : QString()) + u" ORDER BY rowid DESC"_s);
        if (last)
            stmt.bind(1, *last);
        while (stmt.next())
            row(stmt);
    } catch (const DbError &e) {
        qCInfo(lcFiles).noquote() << u"Reading %1 from its end stopped too: %2"_s.arg(table, e.message());
    }
    return false;
}

class Salvage
{
public:
    Salvage(Database &damaged, Database &rebuilt)
        : m_from(damaged)
        , m_to(rebuilt)
    {
    }

    RepairReport run()
    {
        readSchema();
        const bool anyTovaroTable = std::any_of(m_schema.cbegin(), m_schema.cend(), [](const SchemaEntry &entry) {
            return entry.type == u"table"_s && findTable(entry.name);
        });
        if (!anyTovaroTable)
            throw m_firstError
                ? *m_firstError
                : DbError(SQLITE_NOTADB, SQLITE_NOTADB, u"No Tovaro table can be read from %1"_s.arg(m_from.path()));
        copyHeaderValues();
        Transaction transaction(m_to);
        createTables();
        for (const QString &table : std::as_const(m_tables))
            copyRows(table);
        restoreIdentityTable();
        carryOverCounters();
        dropOrphans();
        createOtherObjects();
        transaction.commit();
        for (const QString &table : std::as_const(m_tables))
            m_report.rowsSaved += m_to.scalar(u"SELECT count(*) FROM "_s + Quoted(table)).toLongLong();
        return m_report;
    }

private:
    void damaged(const QString &table)
    {
        if (!m_report.damagedTables.contains(table))
            m_report.damagedTables << table;
    }

    void readSchema()
    {
        // Lets the engine work with the part of the schema that it could read
        // instead of refusing every statement. The first statement may still
        // fail while the engine gives up on the rest.
        try {
            m_from.exec(u"PRAGMA writable_schema = ON"_s);
            m_from.scalar(u"SELECT count(*) FROM sqlite_master"_s);
        } catch (const DbError &e) {
            m_firstError = e;
        }
        const bool whole = readRows(
            m_from, u"sqlite_master"_s, u"type, name, sql"_s,
            [this](Statement &row) {
                SchemaEntry entry{row.value(1).toString(), row.value(2).toString(), row.value(3).toString()};
                if (!entry.name.startsWith(u"sqlite_"_s, Qt::CaseInsensitive) && !entry.sql.isEmpty())
                    m_schema << entry;
            },
            m_firstError);
        if (!whole)
            damaged(u"sqlite_master"_s);
        std::stable_sort(m_schema.begin(), m_schema.end(), [](const SchemaEntry &a, const SchemaEntry &b) {
            return (a.type == u"table"_s) > (b.type == u"table"_s);
        });
    }

    void copyHeaderValues()
    {
        for (const char *pragma : {"user_version", "application_id"}) {
            try {
                const qint64 value = m_from.scalar(u"PRAGMA "_s + QLatin1String(pragma)).toLongLong();
                m_to.exec(u"PRAGMA %1 = %2"_s.arg(QLatin1String(pragma)).arg(value));
            } catch (const DbError &e) {
                qCInfo(lcFiles).noquote()
                    << u"The %1 was not carried over: %2"_s.arg(QLatin1String(pragma), e.message());
            }
        }
    }

    void createTables()
    {
        for (const SchemaEntry &entry : std::as_const(m_schema)) {
            if (entry.type != u"table"_s)
                continue;
            try {
                m_to.exec(entry.sql);
                m_tables << entry.name;
            } catch (const DbError &e) {
                damaged(entry.name); // its definition itself is garbled
                qCInfo(lcFiles).noquote() << u"The table %1 could not be made: %2"_s.arg(entry.name, e.message());
            }
        }
        // A table whose definition was lost is made as this version lays it
        // out, so that the file is a whole Tovaro database again.
        for (const TableDef &def : schemaTables()) {
            if (m_to.tableExists(def.name))
                continue;
            m_to.exec(createTableSql(def));
            m_tables << def.name;
            m_rebuiltTables << def.name;
            damaged(def.name);
        }
    }

    // The identities' table comes with the upgrade to the current layout; a
    // file of that layout which lost it gets it back, empty.
    void restoreIdentityTable()
    {
        if (m_to.tableExists(IdentityTable) || readDatabaseVersion(m_to) != CurrentSchemaVersion)
            return;
        createIdentityTable(m_to);
        m_tables << IdentityTable;
        damaged(IdentityTable);
    }

    void copyRows(const QString &table)
    {
        const QStringList columns = m_to.columnNames(table);
        QStringList quoted, params{u"?1"_s};
        for (int i = 0; i < columns.size(); ++i) {
            quoted << Quoted(columns.at(i));
            params << u"?%1"_s.arg(i + 2);
        }
        Statement insert = m_to.prepare(
            u"INSERT INTO %1 (rowid, %2) VALUES (%3)"_s.arg(Quoted(table), quoted.join(u','), params.join(u',')));
        qint64 &highest = m_highest[Key(table)];
        bool unfit = false;
        const bool whole = readRows(
            m_from, table, quoted.join(u','),
            [&](Statement &row) {
                highest = std::max(highest, row.value(0).toLongLong());
                try {
                    for (int i = 0; i <= columns.size(); ++i)
                        insert.bind(i + 1, row.value(i));
                    insert.execute();
                    insert.reset();
                } catch (const DbError &e) {
                    // A row whose values no longer fit its table is lost
                    // like the rows of a damaged page.
                    unfit = true;
                    qCInfo(lcFiles).noquote() << u"A row of %1 is lost: %2"_s.arg(table, e.message());
                    try {
                        insert.reset(); // reports the failed insert once more
                    } catch (const DbError &) {
                        // The same failure once more, logged above.
                    }
                }
            },
            m_firstError);
        if (!whole || unfit)
            damaged(table);
    }

    // No record number may be given out twice: a counter ends at least at the
    // highest number the damaged file still shows, in its own counter, its
    // rows or the links that name its records.
    void carryOverCounters()
    {
        std::optional<DbError> ignored;
        readRows(
            m_from, u"sqlite_sequence"_s, u"name, seq"_s,
            [this](Statement &row) {
                qint64 &highest = m_highest[Key(row.value(1).toString())];
                highest = std::max(highest, row.value(2).toLongLong());
            },
            ignored);
        for (const QString &child : std::as_const(m_tables)) {
            Statement keys = m_to.prepare(u"SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?1)"_s);
            keys.bind(1, child);
            while (keys.next()) {
                const qint64 named =
                    m_to.scalar(u"SELECT max(%1) FROM %2"_s.arg(Quoted(keys.value(1).toString()), Quoted(child)))
                        .toLongLong();
                qint64 &highest = m_highest[Key(keys.value(0).toString())];
                highest = std::max(highest, named);
            }
        }
        Statement counters = m_to.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                          u"sql LIKE '%AUTOINCREMENT%'"_s);
        while (counters.next()) {
            const QString table = counters.value(0).toString();
            const qint64 highest = m_highest.value(Key(table));
            if (highest <= 0)
                continue;
            const int updated =
                m_to.execute(u"UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"_s, {highest, table});
            if (updated == 0)
                m_to.execute(u"INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"_s, {table, highest});
        }
    }

    void dropOrphans()
    {
        // Deleting link rows cascades nowhere, but a layout may chain its rules.
        for (;;) {
            QList<std::pair<QString, qint64>> orphans;
            Statement check = m_to.prepare(u"PRAGMA foreign_key_check"_s);
            while (check.next())
                if (!check.isNull(1))
                    orphans.append({check.value(0).toString(), check.value(1).toLongLong()});
            qint64 removed = 0;
            for (const auto &[table, rowid] : std::as_const(orphans))
                removed += m_to.execute(u"DELETE FROM %1 WHERE rowid = ?1"_s.arg(Quoted(table)), {rowid});
            m_report.orphansDropped += removed;
            // A column named rowid hides the row numbers of its table: such
            // rows cannot be picked out, and stay.
            if (removed == 0)
                return;
        }
    }

    void createOtherObjects()
    {
        for (const SchemaEntry &entry : std::as_const(m_schema)) {
            if (entry.type == u"table"_s)
                continue;
            try {
                m_to.exec(entry.sql);
            } catch (const DbError &e) {
                // An index or view that no longer fits what was saved; the data stays.
                qCInfo(lcFiles).noquote() << u"%1 was not made again: %2"_s.arg(entry.name, e.message());
            }
        }
        for (const QString &table : std::as_const(m_rebuiltTables))
            for (const QString &sql : createIndexSql(table))
                m_to.exec(sql);
    }

    Database &m_from;
    Database &m_to;
    RepairReport m_report;
    std::optional<DbError> m_firstError;
    QList<SchemaEntry> m_schema;
    QStringList m_tables;
    QStringList m_rebuiltTables;
    QHash<QString, qint64> m_highest;
};

// Removes the named files again unless the repair got through.
class TemporaryFiles
{
public:
    explicit TemporaryFiles(QStringList paths)
        : m_paths(std::move(paths))
    {
        for (const QString &path : std::as_const(m_paths))
            fileops::removeDatabase(path);
    }
    ~TemporaryFiles()
    {
        for (const QString &path : std::as_const(m_paths))
            fileops::removeDatabaseQuietly(path);
    }
    TemporaryFiles(const TemporaryFiles &) = delete;
    TemporaryFiles &operator=(const TemporaryFiles &) = delete;

private:
    QStringList m_paths;
};

// Rows of the tables a repair saves.
qint64 countRows(Database &db)
{
    QStringList tables;
    {
        Statement stmt =
            db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       u"ESCAPE '\\'"_s);
        while (stmt.next())
            tables << stmt.value(0).toString();
    }
    qint64 rows = 0;
    for (const QString &table : std::as_const(tables))
        rows += db.scalar(u"SELECT count(*) FROM "_s + Quoted(table)).toLongLong();
    return rows;
}

// Proves the Tovaro database at path sound and hands it to use. A journal
// is played back into a copy, so that the file itself stays as it is.
void ReadSoundly(const QString &path, const std::function<void(Database &)> &use)
{
    if (!fileops::hasJournal(path)) {
        Database db(path, Database::OpenMode::ReadOnly);
        proveSound(db, DamageCheck::Full);
        use(db);
        return;
    }
    const TemporaryFiles work({repairWorkCopy(path)});
    copyDatabaseFile(path, repairWorkCopy(path));
    Database db(repairWorkCopy(path), Database::OpenMode::ReadWrite);
    proveSound(db, DamageCheck::Full);
    use(db);
}

bool ProvesUnsound(const DbError &e)
{
    return e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB;
}

// Puts a copy of the sound database source in place of dbPath.
void ReplaceWithCopyOf(const QString &source, const QString &dbPath)
{
    const QString result = repairResult(dbPath);
    const TemporaryFiles temporaries({result});
    ReadSoundly(source, [&](Database &db) { db.backupTo(result); });
    fileops::syncFile(result);
    {
        Database check(result, Database::OpenMode::ReadOnly);
        proveSound(check, DamageCheck::Full);
    }
    for (const QString &suffix : fileops::sidecarSuffixes())
        fileops::remove(dbPath + suffix);
    fileops::rename(result, dbPath);
    fileops::syncDirectoryOf(dbPath);
}

} // namespace

StartUpRepair RepairAtStartUp(const DataFiles &files)
{
    StartUpRepair done;
    const QString database = files.database();
    // A backup that may be a sound database may be the only full copy of the
    // data: it is not replaced unless it has been shown not to be one.
    bool backupInUse = false;
    if (fileops::exists(files.backup())) {
        try {
            ReadSoundly(files.backup(), [&](Database &db) { done.backupRows = countRows(db); });
            backupInUse = true;
        } catch (const DbError &e) {
            backupInUse = !ProvesUnsound(e);
            if (backupInUse)
                done.error = e;
        }
    }
    const QString copy = backupInUse ? files.damagedCopy() : files.backup();
    try {
        copyDatabaseFile(database, copy);
        done.damagedCopy = copy;
        done.repair = repairDatabase(database);
        done.outcome = StartUpRepair::Outcome::Repaired;
    } catch (const DbError &e) {
        if (!done.error)
            done.error = e;
    }
    // Without a copy of the damaged file, it stays as it is.
    if (!done.backupRows || done.damagedCopy.isEmpty())
        return done;
    // The repaired file wins only when it holds more; as many rows win too
    // when none was lost, as it is the newer file.
    const bool repairedWins =
        done.repair
        && (done.repair->rowsSaved > *done.backupRows
            || (done.repair->rowsSaved == *done.backupRows && done.repair->damagedTables.isEmpty()));
    if (repairedWins)
        return done;
    try {
        ReplaceWithCopyOf(files.backup(), database);
        done.outcome = StartUpRepair::Outcome::FromBackup;
    } catch (const DbError &e) {
        if (!done.error)
            done.error = e;
    }
    return done;
}

RepairReport repairDatabase(const QString &path)
{
    const QString work = repairWorkCopy(path);
    const QString result = repairResult(path);
    const TemporaryFiles temporaries({work, result});

    // The damaged file is read through a copy: opening it would play its
    // journal back into it, and it must stay as it is if nothing can be saved.
    copyDatabaseFile(path, work);
    RepairReport report;
    {
        Database damaged(work, Database::OpenMode::ReadWrite);
        Database rebuilt(result, Database::OpenMode::Create);
        rebuilt.exec(u"PRAGMA foreign_keys = OFF; PRAGMA journal_mode = MEMORY"_s);
        report = Salvage(damaged, rebuilt).run();
        rebuilt.exec(u"PRAGMA foreign_keys = ON"_s);
    }
    fileops::syncFile(result);
    {
        Database check(result, Database::OpenMode::ReadOnly);
        proveSound(check, DamageCheck::Full);
    }
    // The old journal goes before the new file takes the name: beside the
    // new file it would be played back into it.
    for (const QString &suffix : fileops::sidecarSuffixes())
        fileops::remove(path + suffix);
    fileops::rename(result, path);
    fileops::syncDirectoryOf(path);
    return report;
}

} // namespace tovaro
