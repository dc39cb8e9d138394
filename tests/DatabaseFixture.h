#pragma once

#include "SampleData.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "fields/RecordKind.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <map>

using namespace Qt::StringLiterals;

// Small databases for the tests of the database file's lifecycle.
namespace fixture {

using namespace tovaro;

// Every row of every table, by table and rowid, its values joined by "|".
using Rows = QMap<QString, QMap<qint64, QString>>;

// Inserts rows with every column filled: sampleValue for each column but
// the counter, unless fixed gives the value.
class SampleWriter
{
public:
    explicit SampleWriter(Database &db)
        : m_db(db)
    {
    }

    qint64 insert(const QString &table, qint64 seed, const QVariantMap &fixed = {})
    {
        const TableDef *def = findTable(table);
        QVariantList values;
        QStringList names;
        for (const ColumnDef &c : def->columns) {
            if (c.type == ColumnType::Counter && !fixed.contains(c.name))
                continue;
            names << c.name;
            values << (fixed.contains(c.name) ? fixed.value(c.name) : sampleValue(c, seed));
        }
        const QString key = table + u':' + names.join(u',');
        auto it = m_inserts.find(key);
        if (it == m_inserts.end()) {
            QStringList params;
            for (qsizetype i = 1; i <= names.size(); ++i)
                params << u"?%1"_s.arg(i);
            it = m_inserts
                     .emplace(key, m_db.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u','),
                                                                                         params.join(u','))))
                     .first;
        }
        it->second.bindAll(values).execute();
        it->second.reset();
        return m_db.lastInsertRowId();
    }

private:
    Database &m_db;
    std::map<QString, Statement> m_inserts;
};

// A file as a user's years of work leave it: every column of every row
// filled (sampleValue), the settings row, the given number of persons, 40
// places, 30 items and 30 actions numbered up to the end of the range a link
// can name. Links in every link table: from every third person to a place,
// from every fifth to the next one as its parent, from every person to an
// item, twenty in each other table, and in each table links between the
// first and the highest-numbered records. The last three records of each
// kind are deleted again, so every counter stands above its highest number.
inline void writeNewSampleDatabase(const QString &path, int persons)
{
    CreateDatabaseSchema(path);
    Database db(path);
    Transaction transaction(db);
    SampleWriter writer(db);
    writer.insert(u"Initialization"_s, 1, {{u"Version"_s, CurrentSchemaVersion}, {u"OpenActionLimitHours"_s, 32767}});

    const QMap<QString, int> counts{{u"Person"_s, persons}, {u"Place"_s, 40}, {u"Item"_s, 30}, {u"Action"_s, 30}};
    QMap<QString, QList<qint64>> ids; // of the records that stay
    for (const QString &kind : recordKinds()) {
        const qint64 order = recordKinds().indexOf(kind);
        for (int i = 1; i <= counts[kind]; ++i) {
            QVariantMap fixed{{u"Picture"_s, QVariant(textOfLength(60, i) + u".bmp"_s)}};
            if (kind == u"Action"_s && i == 1)
                fixed.insert(u"RecordID"_s, 2147483647LL - 40);
            const qint64 id = writer.insert(kind, i * 4 + order, fixed);
            if (i <= counts[kind] - 3)
                ids[kind] << id;
        }
    }

    qint64 seed = 0;
    const auto link = [&](const QString &table, qint64 from, qint64 to, const QVariant &relation = {}) {
        ++seed;
        writer.insert(table, seed,
                      {{u"IDFrom"_s, from},
                       {u"IDTo"_s, to},
                       {u"Relation"_s, relation.isNull() ? textOfLength(50, seed) : relation}});
    };
    for (int i = 1; i <= persons; ++i) {
        if (i % 3 == 0)
            link(u"Person_Place"_s, i, ids[u"Place"_s].value(i % 37));
        if (i % 5 == 0 && i < persons)
            link(u"Person_Person"_s, i, i + 1, u"Parent - %1"_s.arg(i));
        link(u"Person_Item"_s, i, ids[u"Item"_s].value(i % 27));
    }
    for (const QString &table : linkTables()) {
        const QList<qint64> &from = ids[table.section(u'_', 0, 0)];
        const QList<qint64> &to = ids[table.section(u'_', 1, 1)];
        if (!table.startsWith(u"Person_"_s))
            for (int i = 0; i < 20; ++i)
                link(table, from.at(i), to.at((i * 7) % to.size()));
        link(table, from.last(), to.last());
        link(table, from.last(), to.first());
        link(table, from.first(), to.last());
        link(table, from.at(from.size() - 2), to.at(to.size() - 2));
    }
    for (const QString &kind : recordKinds())
        db.execute(u"DELETE FROM %1 WHERE RecordID > ?1"_s.arg(kind), {ids[kind].last()});
    transaction.commit();
}

// As writeNewSampleDatabase. The file is written once for each number of
// persons and copied from then on: the sanitizer build takes seconds for it.
inline void writeSampleDatabase(const QString &path, int persons = 3000)
{
    static QTemporaryDir written;
    const QString original = written.filePath(u"Sample%1.Mdb"_s.arg(persons));
    if (!QFile::exists(original))
        writeNewSampleDatabase(original, persons);
    if (QFile::exists(path) || !QFile::copy(original, path))
        qFatal("Cannot write %s", qPrintable(path));
}

// Every row of every table, by table and rowid, each value as the engine's
// literal of it, so that a changed type shows as well as a changed value.
inline Rows readRows(const QString &path)
{
    Rows rows;
    const Snapshot snapshot = takeSnapshot(path);
    for (auto table = snapshot.cbegin(); table != snapshot.cend(); ++table)
        for (auto row = table->rows.cbegin(); row != table->rows.cend(); ++row)
            rows[table.key()].insert(row.key(), row->join(u'|'));
    return rows;
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

inline QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Overwrites the start of a page, its header included, so that the engine
// can no longer read it.
inline void damagePage(const QString &path, qint64 page, int pageSize = 4096)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize + (page == 1 ? 100 : 0))
        || file.write(QByteArray(64, '\xA5')) != 64)
        qFatal("Cannot damage %s", qPrintable(path));
}

// The pages of a table's tree, in file order.
inline QList<qint64> pagesOf(const QString &path, const QString &table, const QString &pageType)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QList<qint64> pages;
    Statement stmt = db.prepare(u"SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno"_s);
    stmt.bindAll({table, pageType});
    while (stmt.next())
        pages << stmt.value(0).toLongLong();
    return pages;
}

inline bool haveSqliteShell()
{
    return !QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty();
}

// What a crash in the middle of a write leaves: a second process runs sql in
// a transaction too big for its cache, so that changed pages reach the file,
// and is killed before it commits. The file then depends on its hot journal.
// The default changes every person and no row's size, so that no page is
// freed and the first page, with the file's header, stays out of the journal.
inline bool leaveHotJournal(const QString &path,
                            const QString &sql = u"UPDATE Person SET Description = upper(Description)"_s)
{
    const QString marker = path + u".ready"_s;
    QProcess shell;
    shell.start(u"sqlite3"_s, {path});
    if (!shell.waitForStarted())
        return false;
    shell.write(u"PRAGMA cache_size = 5;\nBEGIN;\n%1;\nSELECT writefile('%2', 'ready');\n"_s.arg(sql, marker).toUtf8());
    if (!shell.waitForBytesWritten())
        return false;
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    shell.kill();
    shell.waitForFinished();
    return QFile::remove(marker) && QFileInfo(path + u"-journal"_s).size() > 0;
}

} // namespace fixture
