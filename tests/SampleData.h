#pragma once

#include "data/Database.h"
#include "data/Schema.h"
#include "fields/Values.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <limits>
#include <string>

using namespace Qt::StringLiterals;

// Values as a user's file holds them: every column filled, texts at their
// size in characters, with letters beyond ASCII and beyond the 16-bit range,
// numbers at the ends of their ranges. And a comparison of two files that
// names each value that differs.
namespace fixture {

using namespace tovaro;

// Exactly size characters as the engine counts them (code points): a
// character outside the 16-bit range first, then the seed, then letters of
// several scripts, so that a cut by UTF-16 units or bytes shows.
inline QString textOfLength(int size, qint64 seed)
{
    static const std::u32string letters = U"Ärger über Öl, Straße, Żółć, Ωμέγα, Жук, 東京, 😀! ";
    std::u32string text = U"\U0001F600";
    for (const char digit : QByteArray::number(seed))
        text += char32_t(digit);
    text += U' ';
    for (std::size_t i = 0; text.size() < std::size_t(size); ++i)
        text += letters[(std::size_t(seed) + i) % letters.size()];
    text.resize(std::size_t(size));
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

// A memo: a few hundred characters, and now and then many pages' worth.
inline QString memoText(qint64 seed)
{
    const int size = seed % 97 == 0 ? 20000 : 400 + int(seed % 7) * 37;
    return textOfLength(size, seed);
}

inline QString dateTimeText(qint64 seed)
{
    switch (seed % 5) {
    case 0:
        return u"0100-01-01 00:00:00"_s;
    case 1:
        return u"9999-12-31 23:59:59"_s;
    default:
        break;
    }
    return dateTimeToDb(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(seed * 86461 * 7));
}

inline qint64 currencyValue(qint64 seed)
{
    switch (seed % 4) {
    case 0:
        return std::numeric_limits<qint64>::max();
    case 1:
        return std::numeric_limits<qint64>::min();
    default:
        break;
    }
    return currencyFromUnits(seed * 1000003) + 9999;
}

inline qint64 integerValue(qint64 seed, qint64 low, qint64 high)
{
    switch (seed % 3) {
    case 0:
        return high;
    case 1:
        return low;
    default:
        break;
    }
    return seed % high;
}

// The value a sample row of any table holds in that column; a counter and a
// link's ends are the caller's.
inline QVariant sampleValue(const ColumnDef &column, qint64 seed)
{
    switch (column.type) {
    case ColumnType::Text:
        return textOfLength(column.size, seed);
    case ColumnType::Memo:
        return memoText(seed);
    case ColumnType::DateTime:
        return dateTimeText(seed);
    case ColumnType::Boolean:
        return seed % 2;
    case ColumnType::Integer:
        return integerValue(seed, -32768, 32767);
    case ColumnType::Long:
        return integerValue(seed, -2147483648LL, 2147483647LL);
    case ColumnType::Currency:
        return currencyValue(seed);
    case ColumnType::Counter:
        break;
    }
    return {};
}

// Every row of a file, each value as the engine's literal of it (quote()),
// so that a changed type shows as well as a changed value.
struct TableSnapshot
{
    QStringList columns;
    QMap<qint64, QStringList> rows; // by rowid; the counters by their name's place
};
using Snapshot = QMap<QString, TableSnapshot>;

inline QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

inline Snapshot takeSnapshot(const QString &path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    QStringList tables;
    {
        Statement list = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        while (list.next())
            tables << list.value(0).toString();
    }
    Snapshot snapshot;
    for (const QString &table : std::as_const(tables)) {
        TableSnapshot &shot = snapshot[table];
        shot.columns = db.columnNames(table);
        QStringList values;
        for (const QString &column : std::as_const(shot.columns))
            values << u"quote(%1)"_s.arg(quotedName(column));
        // A counter's place in its table means nothing; its name does.
        const QString key = table == u"sqlite_sequence"_s ? u"row_number() OVER (ORDER BY name)"_s : u"rowid"_s;
        Statement stmt = db.prepare(u"SELECT %1, %2 FROM %3"_s.arg(key, values.join(u','), quotedName(table)));
        while (stmt.next()) {
            QStringList row;
            for (int i = 1; i < stmt.columnCount(); ++i)
                row << stmt.value(i).toString();
            shot.rows.insert(stmt.value(0).toLongLong(), row);
        }
    }
    return snapshot;
}

inline QString shortened(const QString &value)
{
    return value.size() <= 60 ? value : value.left(40) + u"...(%1)"_s.arg(value.size());
}

// What differs between two files, table by table, row by row and column by
// column (columns matched by name, so their order does not count), the
// counters included; empty when they hold the same. Names the first few
// differences of each table and how many there are.
inline QString differences(const Snapshot &want, const Snapshot &got)
{
    QStringList lines;
    QStringList tables = want.keys() + got.keys();
    tables.removeDuplicates();
    for (const QString &table : std::as_const(tables)) {
        if (!got.contains(table)) {
            lines << u"%1: table missing"_s.arg(table);
            continue;
        }
        if (!want.contains(table)) {
            lines << u"%1: table not expected"_s.arg(table);
            continue;
        }
        const TableSnapshot &a = want[table];
        const TableSnapshot &b = got[table];
        QStringList found;
        for (const QString &column : a.columns)
            if (!b.columns.contains(column))
                found << u"column %1 missing"_s.arg(column);
        for (const QString &column : b.columns)
            if (!a.columns.contains(column))
                found << u"column %1 not expected"_s.arg(column);
        for (auto row = a.rows.cbegin(); row != a.rows.cend(); ++row) {
            if (!b.rows.contains(row.key())) {
                found << u"row %1 missing"_s.arg(row.key());
                continue;
            }
            const QStringList &other = b.rows[row.key()];
            for (qsizetype i = 0; i < a.columns.size(); ++i) {
                const qsizetype j = b.columns.indexOf(a.columns.at(i));
                if (j >= 0 && row->at(i) != other.at(j))
                    found << u"row %1 %2: %3 became %4"_s.arg(row.key()).arg(a.columns.at(i), shortened(row->at(i)),
                                                                             shortened(other.at(j)));
            }
        }
        for (auto row = b.rows.cbegin(); row != b.rows.cend(); ++row)
            if (!a.rows.contains(row.key()))
                found << u"row %1 not expected"_s.arg(row.key());
        if (found.size() > 5)
            found = found.mid(0, 5) << u"... %1 differences in all"_s.arg(found.size());
        for (const QString &line : std::as_const(found))
            lines << table + u": "_s + line;
    }
    return lines.join(u'\n');
}

inline QString differences(const QString &wantPath, const QString &gotPath)
{
    return differences(takeSnapshot(wantPath), takeSnapshot(gotPath));
}

// Sets a column of every row of a snapshot's table, adding the column when
// it is new; for what a step that changes a file is expected to leave.
inline void setColumn(TableSnapshot &table, const QString &column,
                      const std::function<QString(const QString &old)> &value)
{
    qsizetype at = table.columns.indexOf(column);
    if (at < 0) {
        table.columns << column;
        at = table.columns.size() - 1;
        for (QStringList &row : table.rows)
            row << u"NULL"_s;
    }
    for (QStringList &row : table.rows)
        row[at] = value(row.at(at));
}

inline void removeColumn(TableSnapshot &table, const QString &column)
{
    const qsizetype at = table.columns.indexOf(column);
    if (at < 0)
        return;
    table.columns.removeAt(at);
    for (QStringList &row : table.rows)
        row.removeAt(at);
}

// Takes the given records of a kind out of a snapshot, with every link that
// names one of them, as a loss of those records leaves the file; gives the
// number of links taken out.
inline qint64 removeRecords(Snapshot &snapshot, const QString &kind, const QSet<qint64> &records)
{
    for (const qint64 id : records)
        snapshot[kind].rows.remove(id);
    qint64 links = 0;
    for (auto table = snapshot.begin(); table != snapshot.end(); ++table) {
        const QStringList ends = table.key().split(u'_');
        const qsizetype from = table->columns.indexOf(u"IDFrom"_s);
        const qsizetype to = table->columns.indexOf(u"IDTo"_s);
        if (ends.size() != 2 || from < 0 || to < 0)
            continue;
        for (auto row = table->rows.begin(); row != table->rows.end();) {
            const bool named = (ends[0] == kind && records.contains(row->at(from).toLongLong()))
                               || (ends[1] == kind && records.contains(row->at(to).toLongLong()));
            if (named) {
                row = table->rows.erase(row);
                ++links;
            } else {
                ++row;
            }
        }
    }
    return links;
}

} // namespace fixture
