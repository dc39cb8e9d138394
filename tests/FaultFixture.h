#pragma once

#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Disks that are full or read-only, and rows that fill every column, for the
// tests of what start-up and exit do when the file system fails them.
namespace fixture {

using namespace tovaro;

// A file system of its own, in memory, that the test can fill or make
// read-only. Mounting needs root (as in CI, where permissions do not stop
// root); elsewhere the test skips with whyNot().
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
        : m_options(QByteArray("size=") + QByteArray::number(bytes))
    {
        if (!m_dir.isValid()) {
            m_whyNot = u"no temporary folder"_s;
            return;
        }
        if (::mount("tovaro-test", path().toLocal8Bit().constData(), "tmpfs", 0, m_options.constData()) != 0) {
            m_whyNot = u"a tmpfs cannot be mounted here (%1); it needs root"_s.arg(
                QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(path()).filePath(name); }

    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tovaro-test", path().toLocal8Bit().constData(), "tmpfs", flags, m_options.constData()) == 0;
    }

    // Takes every free byte, so that the next write fails with "No space left on device".
    void fill()
    {
        QFile filler(filePath(u"filler"_s));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            qFatal("Cannot open the filler");
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // Qt buffers: what did not fit is dropped byte by byte.
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    // Leaves about this many bytes free.
    void fillLeaving(qint64 bytes)
    {
        fill();
        if (!QFile::resize(filePath(u"filler"_s), std::max<qint64>(0, QFileInfo(filePath(u"filler"_s)).size() - bytes)))
            qFatal("Cannot shrink the filler");
    }
    void makeRoom() { QFile::remove(filePath(u"filler"_s)); }

private:
    QTemporaryDir m_dir;
    QByteArray m_options;
    bool m_mounted = false;
    QString m_whyNot;
};

// A text of exactly n characters with letters outside ASCII in it.
inline QString textOfLength(int n, int seed)
{
    const QString pattern = u"Äöü-ßéñ %1 "_s.arg(seed);
    QString text = pattern.repeated(n / pattern.size() + 1);
    text.truncate(n);
    return text;
}

// Fills every column of every row of the record and link tables with a value
// at its limit, so that a step that drops or cuts a value shows in the rows.
// Keys, the links' record numbers and the settings row stay as they are.
inline void fillEveryColumn(const QString &path)
{
    Database db(path);
    Transaction transaction(db);
    for (const TableDef &table : schemaTables()) {
        if (table.name == u"Initialization"_s)
            continue;
        QStringList sets;
        for (const ColumnDef &column : table.columns) {
            const QString name = column.name;
            if (name == u"IDFrom"_s || name == u"IDTo"_s)
                continue;
            switch (column.type) {
            case ColumnType::Counter:
                break;
            case ColumnType::Boolean:
                sets << name + u" = rowid % 2"_s;
                break;
            case ColumnType::Integer:
                sets << name + u" = 32767 - rowid % 2 * 65535"_s;
                break;
            case ColumnType::Long:
                sets << name + u" = 2147483647 - rowid % 2 * 4294967295"_s;
                break;
            case ColumnType::Currency:
                sets << name + u" = 922337203685477 - rowid"_s;
                break;
            case ColumnType::DateTime:
                sets << name + u" = printf('2026-12-%02d 23:59:%02d', rowid % 28 + 1, rowid % 60)"_s;
                break;
            case ColumnType::Text:
                sets << u"%1 = substr(printf('%%d ', rowid) || '%2', 1, %3)"_s.arg(
                    name, textOfLength(column.size, column.size), QString::number(column.size));
                break;
            case ColumnType::Memo:
                sets << u"%1 = printf('%%d ', rowid) || '%2'"_s.arg(name, textOfLength(300, 7));
                break;
            }
        }
        if (!sets.isEmpty())
            db.exec(u"UPDATE %1 SET %2"_s.arg(table.name, sets.join(u", "_s)));
    }
    transaction.commit();
}

// Rows of the tables a repair saves, in a file that opens soundly.
inline qint64 countRows(const QString &path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    qint64 rows = 0;
    QStringList tables;
    Statement list = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                u"name <> 'sqlite_sequence'"_s);
    while (list.next())
        tables << list.value(0).toString();
    for (const QString &table : std::as_const(tables))
        rows += db.scalar(u"SELECT count(*) FROM \"%1\""_s.arg(table)).toLongLong();
    return rows;
}

} // namespace fixture
