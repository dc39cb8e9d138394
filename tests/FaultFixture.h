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
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        if (::mount("tovaro-test", path().toLocal8Bit().constData(), "tmpfs", 0, m_options.constData()) != 0) {
            m_whyNot = QStringLiteral("a tmpfs cannot be mounted here (%1); it needs root")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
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
        QFile filler(filePath(QStringLiteral("filler")));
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
        if (!QFile::resize(filePath(QStringLiteral("filler")),
                           std::max<qint64>(0, QFileInfo(filePath(QStringLiteral("filler"))).size() - bytes)))
            qFatal("Cannot shrink the filler");
    }
    void makeRoom() { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    QByteArray m_options;
    bool m_mounted = false;
    QString m_whyNot;
};

// A text of exactly n characters with letters outside ASCII in it.
inline QString TextOfLength(int n, int seed)
{
    const QString pattern = QStringLiteral("Äöü-ßéñ %1 ").arg(seed);
    QString text = pattern.repeated(n / pattern.size() + 1);
    text.truncate(n);
    return text;
}

// Fills every column of every row of the record and link tables with a value
// at its limit, so that a step that drops or cuts a value shows in the rows.
// Keys, the links' record numbers and the settings row stay as they are.
inline void FillEveryColumn(const QString &path)
{
    Database db(path);
    Transaction transaction(db);
    for (const TableDef &table : SchemaTables()) {
        if (table.name == QLatin1String("Initialization"))
            continue;
        QStringList sets;
        for (const ColumnDef &column : table.columns) {
            const QString name = column.name;
            if (name == QLatin1String("IDFrom") || name == QLatin1String("IDTo"))
                continue;
            switch (column.type) {
            case ColumnType::Counter:
                break;
            case ColumnType::Boolean:
                sets << name + QStringLiteral(" = rowid % 2");
                break;
            case ColumnType::Integer:
                sets << name + QStringLiteral(" = 32767 - rowid % 2 * 65535");
                break;
            case ColumnType::Long:
                sets << name + QStringLiteral(" = 2147483647 - rowid % 2 * 4294967295");
                break;
            case ColumnType::Currency:
                sets << name + QStringLiteral(" = 922337203685477 - rowid");
                break;
            case ColumnType::DateTime:
                sets << name + QStringLiteral(" = printf('2026-12-%02d 23:59:%02d', rowid % 28 + 1, rowid % 60)");
                break;
            case ColumnType::Text:
                sets << QStringLiteral("%1 = substr(printf('%%d ', rowid) || '%2', 1, %3)")
                            .arg(name, TextOfLength(column.size, column.size), QString::number(column.size));
                break;
            case ColumnType::Memo:
                sets << QStringLiteral("%1 = printf('%%d ', rowid) || '%2'").arg(name, TextOfLength(300, 7));
                break;
            }
        }
        if (!sets.isEmpty())
            db.exec(QStringLiteral("UPDATE %1 SET %2").arg(table.name, sets.join(QStringLiteral(", "))));
    }
    transaction.commit();
}

// Rows of the tables a repair saves, in a file that opens soundly.
inline qint64 CountRows(const QString &path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    qint64 rows = 0;
    QStringList tables;
    Statement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                               "name <> 'sqlite_sequence'"));
    while (list.next())
        tables << list.value(0).toString();
    for (const QString &table : std::as_const(tables))
        rows += db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toLongLong();
    return rows;
}

} // namespace fixture
