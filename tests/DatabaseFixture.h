#pragma once

#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QMap>

// Small databases for the tests of the database file's lifecycle.
namespace fixture {

using namespace tovaro;

// Every row of every table, by table and rowid, as text.
using Rows = QMap<QString, QMap<qint64, QString>>;

// Persons with a description long enough that a few dozen fill a page,
// places, and links from every third person to a place and from every
// fifth person to the next one. The last persons are deleted again, so the
// counter stands above the highest record number.
inline void WriteSampleDatabase(const QString &path, int persons = 3000)
{
    CreateDatabaseSchema(path);
    Database db(path);
    Transaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
                           "VALUES ('1.6', 1, 1, 72)"));
    Statement place = db.prepare(QStringLiteral("INSERT INTO Place (Name, City) VALUES (?1, ?2)"));
    for (int i = 1; i <= 40; ++i) {
        place.bindAll({QStringLiteral("Place %1").arg(i), QStringLiteral("Town")}).execute();
        place.reset();
    }
    Statement person = db.prepare(
        QStringLiteral("INSERT INTO Person (FirstName, LastName, Phone1, Description) VALUES (?1, ?2, ?3, ?4)"));
    for (int i = 1; i <= persons; ++i) {
        person
            .bindAll({QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i),
                      QStringLiteral("(555) %1").arg(i, 7, 10, QLatin1Char('0')),
                      QStringLiteral("Person number %1 keeps a note here. ").arg(i).repeated(3)})
            .execute();
        person.reset();
    }
    db.exec(QStringLiteral("INSERT INTO Person_Place (IDFrom, IDTo, Relation) "
                           "SELECT RecordID, RecordID % 40 + 1, 'Home' FROM Person WHERE RecordID % 3 = 0;"
                           "INSERT INTO Person_Person (IDFrom, IDTo, Relation) "
                           "SELECT RecordID, RecordID + 1, 'Parent - ' || RecordID FROM Person "
                           "WHERE RecordID % 5 = 0 AND RecordID < (SELECT max(RecordID) FROM Person)"));
    db.execute(QStringLiteral("DELETE FROM Person WHERE RecordID > ?1"), {persons - 3});
    transaction.commit();
}

inline Rows ReadRows(const QString &path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QStringList tables;
    Statement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (list.next())
        tables << list.value(0).toString();
    Rows rows;
    for (const QString &table : std::as_const(tables)) {
        auto &tableRows = rows[table];
        // A counter's place in its table means nothing; its name does.
        const bool counters = table == QLatin1String("sqlite_sequence");
        Statement stmt = db.prepare((counters ? QStringLiteral("SELECT row_number() OVER (ORDER BY name), * FROM %1")
                                              : QStringLiteral("SELECT rowid, * FROM %1"))
                                        .arg(table));
        while (stmt.next()) {
            QStringList values;
            for (int i = 1; i < stmt.columnCount(); ++i)
                values << (stmt.isNull(i) ? QStringLiteral("NULL") : stmt.value(i).toString());
            tableRows.insert(stmt.value(0).toLongLong(), values.join(u'|'));
        }
    }
    return rows;
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

inline QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Overwrites the start of a page, its header included, so that the engine
// can no longer read it.
inline void DamagePage(const QString &path, qint64 page, int pageSize = 4096)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize + (page == 1 ? 100 : 0)) ||
        file.write(QByteArray(64, '\xA5')) != 64)
        qFatal("Cannot damage %s", qPrintable(path));
}

// The pages of a table's tree, in file order.
inline QList<qint64> PagesOf(const QString &path, const QString &table, const QString &pageType)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QList<qint64> pages;
    Statement stmt =
        db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno"));
    stmt.bindAll({table, pageType});
    while (stmt.next())
        pages << stmt.value(0).toLongLong();
    return pages;
}

} // namespace fixture
