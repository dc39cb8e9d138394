/*
 * Turns CSV files into one ExchangeBatch and a batch back into CSV files. On reading, a file's
 * header decides whether it holds links or records of one kind. Record files are read as they
 * come, while links files wait until the last file is parsed, because a link finds its two records
 * through the kind and number that were registered as the records were read. Text that fits no
 * column goes into the record's Description, and rows or links that can't be used are reported in
 * the batch's skipped list. On writing, the record numbers are settled first, since the record
 * files and the links file must agree on them.
 */
#include "exchange/CsvMapping.h"

#include "exchange/Csv.h"
#include "exchange/CsvValues.h"
#include "exchange/Exchange.h"
#include "fields/InParts.h"
#include "fields/SearchEntry.h"
#include "fields/Tables.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// The order must match LinkColumn: its values index this list and the columnOf list that readLinks
// builds from it. It is also the header row of a written links file.
const QStringList linkColumns{u"FromKind"_s, u"FromID"_s, u"ToKind"_s, u"ToID"_s, u"Relation"_s};
enum LinkColumn { FromKind, FromID, ToKind, ToID, Relation };
// Counted by characterCount, and applied when a links file is read. Writing does not cut a
// relation.
constexpr int MaxRelationLength = 50;

// The result of findTable is dereferenced without a check, so the name of each RecordKind must
// also be the name of a table.
const TableDef &tableOf(RecordKind kind)
{
    return *findTable(kindName(kind));
}

// The kind's own columns lie between RecordID and Description.
QList<ColumnDef> ownColumns(RecordKind kind)
{
    QList<ColumnDef> own;
    for (const ColumnDef &column : tableOf(kind).columns) {
        // This depends on the order of the table's columns: whatever follows Description is left
        // out too, so a column added there would not help kindOfHeader tell the kinds apart.
        if (column.name == u"Description"_s)
            break;
        if (column.name != u"RecordID"_s)
            own << column;
    }
    return own;
}

// Only a is trimmed, so text from a file goes first and the program's own name second.
bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

// A field as a message names it: a long one by its beginning.
QString shortened(const QString &field)
{
    constexpr int Most = 40;
    return characterCount(field) > Most ? leftCharacters(field, Most) + u"..."_s : field;
}

// Also true for a row without fields. A field holding a single space counts as content, so such a
// row is not passed over.
bool isEmptyRow(const QStringList &fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const QString &field) { return field.isEmpty(); });
}

// A record's number in a file: a whole number from 1 up.
std::optional<qint32> fileNumber(const QString &text)
{
    // The decimal comma is off whatever the file's separator, so a record file with `;` and a
    // links file with `,` read the same number alike.
    const std::optional<QVariant> value = csvStoredValue(text, ColumnType::Long, false);
    if (!value || value->toLongLong() < 1)
        return std::nullopt;
    return qint32(value->toLongLong());
}

// One key for kind and number, so that a Person 5 and a Place 5 stay apart. The kind fills the
// upper 32 bits and the number the lower: a kind of value 1 with number 5 gives 4294967296 + 5 =
// 4294967301.
quint64 numberKey(RecordKind kind, qint32 number)
{
    return quint64(kind) << 32 | quint32(number);
}

// After the lookup by name fails, case and surrounding spaces are ignored, so " person " still
// names Person.
std::optional<RecordKind> kindFromText(const QString &text)
{
    if (const std::optional<RecordKind> kind = recordKindFromName(text))
        return kind;
    for (RecordKind kind : allRecordKinds())
        if (sameName(text, kindName(kind)))
            return kind;
    return std::nullopt;
}

// The kind whose own columns the header names most. A header that names none,
// or as many of two kinds' (a lone Name fits Place, Item and Action), is an
// error: the whole file would be read as the wrong kind or not at all.
RecordKind kindOfHeader(const QString &fileName, const QStringList &header)
{
    QList<RecordKind> best;
    qsizetype bestCount = 0;
    for (RecordKind kind : allRecordKinds()) {
        const QList<ColumnDef> own = ownColumns(kind);
        // Counts table columns found in the header, not header cells, so a column named twice in
        // the header scores once.
        const qsizetype count = std::count_if(own.begin(), own.end(), [&](const ColumnDef &column) {
            return std::any_of(header.begin(), header.end(),
                               [&](const QString &cell) { return sameName(cell, column.name); });
        });
        // A better score drops the earlier kinds, and an equal one joins them: scores of 2, 3, 3
        // and 1 leave the second and third kind in best. The test for count > 0 is needed because
        // bestCount starts at 0, where a kind with no match would otherwise tie.
        if (count > bestCount)
            best.clear();
        if (count >= bestCount && count > 0) {
            best << kind;
            bestCount = count;
        }
    }
    if (best.size() == 1)
        return best.first();
    if (best.isEmpty())
        throw ExchangeError(u"%1: the first row names the columns of no Person, Place, Item or Action, nor those of "
                            u"a links file (FromKind, FromID, ToKind, ToID, Relation)"_s.arg(fileName));
    QStringList kinds;
    for (RecordKind kind : best)
        kinds << kindName(kind);
    // At least two kinds are left here, so the part before "and" is not empty: three of them read
    // as "Place, Item and Action".
    throw ExchangeError(u"%1: the first row fits %2 alike; add a column that only one kind has"_s.arg(
        fileName, kinds.mid(0, kinds.size() - 1).join(u", "_s) + u" and "_s + kinds.last()));
}

// The five columns may stand in any order and among others. Requiring all of them is what lets
// readLinks look up their positions without checking that they were found.
bool isLinksHeader(const QStringList &header)
{
    return std::all_of(linkColumns.begin(), linkColumns.end(), [&](const QString &column) {
        return std::any_of(header.begin(), header.end(), [&](const QString &cell) { return sameName(cell, column); });
    });
}

// The fields past the header's, when any of them holds something: a row
// that cannot be read in the header's columns.
std::optional<QString> tooManyFields(const CsvRow &row, qsizetype headerSize)
{
    if (row.fields.size() <= headerSize)
        return std::nullopt;
    // Trailing separators do no harm: under a header of three columns, "a,b,c,," has five fields,
    // but the two past the header are empty and the row is read. A row shorter than the header is
    // no fault either; its missing fields read as empty.
    const QStringList past = row.fields.mid(headerSize);
    if (isEmptyRow(past))
        return std::nullopt;
    return u"line %1: %2 fields where the first row names %3"_s.arg(row.line).arg(row.fields.size()).arg(headerSize);
}

// A parsed file with the name its messages use. The reading methods take rows.first() as the
// header, so rows must not be empty; batchFromCsvFiles makes sure of that.
struct ReadFile
{
    QString name;
    CsvReadResult read;
};

// What a record file's column becomes.
struct HeaderCell
{
    // Value goes into the record's values, Number becomes its file number, Picture its picture
    // name, and NotRead is dropped without a message. Kept is the default, so a header cell that
    // matches no column has its text saved in the Description.
    enum Role { Value, Number, Picture, NotRead, Kept };
    Role role = Kept;
    ColumnDef column;
    QString label; // for Kept: the line "<label>: <value>" in the Description
};

// Gives one cell for each header field in the same order, so a cell's index is also the index of
// its field in a row. When a column is named twice, the first cell takes it and the second stays
// Kept, so the second text is not lost and does not overwrite the first.
QList<HeaderCell> headerCells(RecordKind kind, const QStringList &header)
{
    // Columns the table has but a file may not set. ParentChild, for one, is counted afresh from
    // the links when a batch is written.
    static const QStringList notRead{u"ParentChild"_s, u"LastRead"_s, u"LastReadBy"_s, u"LastWrite"_s,
                                     u"LastWriteBy"_s};
    QList<HeaderCell> cells;
    QSet<QString> seen;
    for (qsizetype i = 0; i < header.size(); ++i) {
        HeaderCell cell;
        cell.label = header.at(i).trimmed();
        // The label counts from 1: a blank third header cell becomes "Column 3".
        if (cell.label.isEmpty())
            cell.label = u"Column %1"_s.arg(i + 1);
        for (const ColumnDef &column : tableOf(kind).columns) {
            if (!sameName(header.at(i), column.name) || seen.contains(column.name))
                continue;
            seen.insert(column.name);
            cell.column = column;
            if (column.name == u"RecordID"_s)
                cell.role = HeaderCell::Number;
            else if (column.name == u"Picture"_s)
                cell.role = HeaderCell::Picture;
            else if (notRead.contains(column.name))
                cell.role = HeaderCell::NotRead;
            else
                cell.role = HeaderCell::Value;
            break;
        }
        cells << cell;
    }
    return cells;
}

// Gathers the files of one call into a single batch. readRecords must have run for all record
// files before the first readLinks, because links are resolved through m_byNumber. That map holds
// indexes into batch.records, which stay valid as long as records are only appended.
class BatchReader
{
public:
    ExchangeBatch batch;

    void readRecords(const ReadFile &file, RecordKind kind);
    void readLinks(const ReadFile &file);

private:
    // The records by kind and file number, for the links files.
    QHash<quint64, int> m_byNumber;

    void skip(const QString &file, const QString &what) { batch.skipped << file + u": "_s + what; }
    // Listed after the rows before it, where it stopped the file.
    void skipUnclosed(const ReadFile &file)
    {
        if (file.read.error)
            skip(file.name, u"line %1: %2; the rest of the file is not read"_s.arg(file.read.error->line)
                                .arg(file.read.error->message));
    }
    void note(const QString &file, const QString &what) { batch.notes << file + u": "_s + what; }
    void readValue(const HeaderCell &cell, const QString &field, bool decimalComma, ExchangeRecord &record,
                   QStringList &kept);
    std::optional<int> recordNamed(const ReadFile &file, const CsvRow &row, int kindColumn, int idColumn,
                                   const QList<int> &columnOf);
};

// Puts one field into the record's values, or adds a line to kept when the column can't hold it in
// full. The caller moves the kept lines into the Description once the whole row is read.
void BatchReader::readValue(const HeaderCell &cell, const QString &field, bool decimalComma, ExchangeRecord &record,
                            QStringList &kept)
{
    const ColumnDef &column = cell.column;
    const bool text = column.type == ColumnType::Text || column.type == ColumnType::Memo;
    // A blank number, date or the like leaves its column out of the values and is not reported as
    // unreadable. Text goes on even when blank.
    if (!text && field.trimmed().isEmpty())
        return;
    const std::optional<QVariant> value = csvStoredValue(field, column.type, decimalComma);
    if (!value) {
        kept << column.name + u": "_s + field;
        return;
    }
    // The column gets as much as fits and the Description the whole: with a size of 50, a text of
    // 60 characters stores its first 50 and keeps all 60 in the line. A size of 0 sets no limit,
    // and Memo columns are not cut.
    if (column.type == ColumnType::Text && column.size > 0 && characterCount(field) > column.size) {
        record.values.insert(column.name, leftCharacters(field, column.size));
        kept << column.name + u": "_s + field;
        return;
    }
    record.values.insert(column.name, *value);
}

// Turns each usable row after the header into a record of the given kind. A bad value costs no
// row: it ends up in the Description or in a note. Only a row with filled fields beyond the header
// is skipped.
void BatchReader::readRecords(const ReadFile &file, RecordKind kind)
{
    const QList<CsvRow> &rows = file.read.rows;
    const QList<HeaderCell> cells = headerCells(kind, rows.first().fields);
    // Where `;` separates the fields, a comma is free to be the decimal sign, as in "1,5".
    const bool decimalComma = file.read.separator == u';';
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const CsvRow &row = rows.at(r);
        if (isEmptyRow(row.fields))
            continue;
        if (const std::optional<QString> fault = tooManyFields(row, cells.size())) {
            skip(file.name, *fault);
            continue;
        }
        ExchangeRecord record;
        record.kind = kind;
        record.file = file.name;
        record.line = row.line;
        QStringList kept;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const HeaderCell &cell = cells.at(c);
            // value() gives an empty string past the end of a short row, where at() would be out
            // of range.
            const QString field = row.fields.value(c);
            switch (cell.role) {
            case HeaderCell::Value:
                readValue(cell, field, decimalComma, record, kept);
                break;
            case HeaderCell::Number:
                // The row is read even without a usable number; it just can't be the end of a
                // link. A blank number is normal and gets no note.
                if (const std::optional<qint32> number = fileNumber(field))
                    record.number = *number;
                else if (!field.trimmed().isEmpty())
                    note(file.name,
                         u"line %1: RecordID \"%2\" is no record number; no link can name this row"_s.arg(row.line).arg(
                             shortened(field)));
                break;
            case HeaderCell::Picture:
                record.pictureName = field;
                break;
            case HeaderCell::NotRead:
                break;
            case HeaderCell::Kept:
                if (!field.isEmpty())
                    kept << cell.label + u": "_s + field;
                break;
            }
        }
        // Done after the loop, since the Description column may come after a kept one and would
        // then overwrite the added lines. A Description "Met in May" with a kept line "Shoe: 42"
        // becomes the two parts separated by an empty line.
        if (!kept.isEmpty()) {
            const QString description = record.values.value(u"Description"_s).toString();
            record.values.insert(u"Description"_s,
                                 description.isEmpty() ? kept.join(u'\n') : description + u"\n\n"_s + kept.join(u'\n'));
        }
        if (record.number > 0) {
            const quint64 key = numberKey(kind, record.number);
            // With a repeated number the first record keeps the links. The later one still joins
            // the batch, so the note is all that tells the user.
            if (const auto it = m_byNumber.constFind(key); it != m_byNumber.constEnd()) {
                const ExchangeRecord &first = batch.records.at(*it);
                note(file.name, u"line %1: %2 %3 is also on line %4 of %5; links name that one"_s.arg(row.line)
                                    .arg(kindName(kind))
                                    .arg(record.number)
                                    .arg(first.line)
                                    .arg(first.file));
            } else {
                // The current size is the index the record gets when it is appended below, so this
                // must come before the append: with 7 records in the batch, this one is number 7
                // counting from 0.
                m_byNumber.insert(key, int(batch.records.size()));
            }
        }
        batch.records << std::move(record);
    }
    skipUnclosed(file);
}

// Finds the record at one end of a link and returns its index in batch.records. kindColumn and
// idColumn are LinkColumn values, which columnOf turns into positions in this file. On failure the
// row has already been reported as skipped, so the caller just goes on to the next one.
std::optional<int> BatchReader::recordNamed(const ReadFile &file, const CsvRow &row, int kindColumn, int idColumn,
                                            const QList<int> &columnOf)
{
    const QString kindText = row.fields.value(columnOf.at(kindColumn));
    const QString idText = row.fields.value(columnOf.at(idColumn)).trimmed();
    const std::optional<RecordKind> kind = kindFromText(kindText);
    if (!kind) {
        skip(file.name, u"line %1: %2 \"%3\" is none of Person, Place, Item and Action"_s.arg(row.line).arg(
                            linkColumns.at(kindColumn), shortened(kindText)));
        return std::nullopt;
    }
    if (idText.isEmpty()) {
        skip(file.name, u"line %1: %2 is empty"_s.arg(row.line).arg(linkColumns.at(idColumn)));
        return std::nullopt;
    }
    const std::optional<qint32> number = fileNumber(idText);
    // Text that is no number is treated like a number nobody has, so both end in the same message
    // below.
    const auto it = number ? m_byNumber.constFind(numberKey(*kind, *number)) : m_byNumber.constEnd();
    if (it == m_byNumber.constEnd()) {
        skip(file.name,
             u"line %1: no %2 %3 in the files read with it"_s.arg(row.line).arg(kindName(*kind), shortened(idText)));
        return std::nullopt;
    }
    return *it;
}

void BatchReader::readLinks(const ReadFile &file)
{
    const QList<CsvRow> &rows = file.read.rows;
    const QStringList &header = rows.first().fields;
    // The position in this file of each of the linkColumns, in their order. For the header
    // "ToID,Relation,FromKind,FromID,ToKind" it becomes 2, 3, 4, 0, 1. If a column is named twice
    // the first one counts, and the other is listed among the columns not read.
    QList<int> columnOf;
    for (const QString &column : linkColumns)
        columnOf << int(
            std::find_if(header.begin(), header.end(), [&](const QString &cell) { return sameName(cell, column); })
            - header.begin());
    QStringList notRead;
    for (qsizetype c = 0; c < header.size(); ++c)
        if (!columnOf.contains(int(c)))
            notRead << (header.at(c).trimmed().isEmpty() ? u"Column %1"_s.arg(c + 1) : header.at(c).trimmed());
    if (!notRead.isEmpty())
        note(file.name, u"columns not read: "_s + notRead.join(u", "_s));

    for (qsizetype r = 1; r < rows.size(); ++r) {
        const CsvRow &row = rows.at(r);
        if (isEmptyRow(row.fields))
            continue;
        if (const std::optional<QString> fault = tooManyFields(row, header.size())) {
            skip(file.name, *fault);
            continue;
        }
        // The From end is settled before the To end is looked at, so a row with two bad ends gives
        // one message.
        const std::optional<int> from = recordNamed(file, row, FromKind, FromID, columnOf);
        if (!from)
            continue;
        const std::optional<int> to = recordNamed(file, row, ToKind, ToID, columnOf);
        if (!to)
            continue;

        ExchangeLink link;
        link.from = *from;
        link.to = *to;
        link.file = file.name;
        link.line = row.line;
        const QString relation = row.fields.value(columnOf.at(Relation));
        const QStringView trimmed = QStringView(relation).trimmed();
        // Recognises the relation texts that csvFilesFromBatch writes for a hierarchy. The number
        // after the prefix tells which end is the parent or boss, and the link is stored with the
        // child or employee as from. With FromID 12 and ToID 7, "Parent - 7" leaves from at 12,
        // while "Parent - 12" swaps the ends so that 7 is the child.
        const bool parent = trimmed.startsWith(u"Parent - ");
        const bool boss = !parent && trimmed.startsWith(u"Boss - ");
        // 9 and 7 are the lengths of the two prefixes and must change with them.
        const QStringView named = parent ? trimmed.sliced(9) : boss ? trimmed.sliced(7) : QStringView();
        const ExchangeLink::Type hierarchy = parent ? ExchangeLink::Type::Child : ExchangeLink::Type::Employee;
        // The number is compared as text, so "Parent - 07" does not match 7 and stays an ordinary
        // relation. If both ends have the same number, as a Person 7 and a Place 7 do, this first
        // test wins and the To end is the parent or boss.
        if ((parent || boss) && named == QString::number(batch.records.at(*to).number)) {
            link.type = hierarchy;
        } else if ((parent || boss) && named == QString::number(batch.records.at(*from).number)) {
            link.type = hierarchy;
            std::swap(link.from, link.to);
        } else {
            // Taken as the file has it, outer spaces included; the trimmed text served just the
            // test for a hierarchy.
            link.relation = relation;
            if (characterCount(relation) > MaxRelationLength) {
                link.relation = leftCharacters(relation, MaxRelationLength);
                note(file.name,
                     u"line %1: the relation is cut to its first %2 characters"_s.arg(row.line).arg(MaxRelationLength));
            }
        }
        batch.links << link;
    }
    skipUnclosed(file);
}

// A file written a slice of rows at a time, so that a large export never
// holds all its rows as texts at once.
class SlicedCsv
{
public:
    // Without a header, the rows go on a file begun elsewhere.
    explicit SlicedCsv(const QStringList &header)
    {
        if (!header.isEmpty())
            m_pending << header;
    }

    void add(QStringList row)
    {
        m_pending << std::move(row);
        ++m_rows;
        // The header waits in m_pending too, so with one the first slice is written after 4095
        // added rows and later ones after 4096.
        if (m_pending.size() == SliceRows)
            flush();
    }
    // Rows passed to add; the header is not counted, so 0 means that there is nothing worth
    // writing.
    qsizetype rows() const { return m_rows; }
    // Writes what is still pending and gives the bytes away, so it is to be called once, after the
    // last add. The row count remains readable.
    QByteArray bytes()
    {
        flush();
        return std::move(m_bytes);
    }

private:
    static constexpr qsizetype SliceRows = 4096;
    // writeCsv starts its result with the three bytes of the UTF-8 byte order mark. Just the first
    // slice may keep them, or the mark would turn up in the middle of the file.
    static constexpr qsizetype BomSize = 3;
    QList<QStringList> m_pending;
    QByteArray m_bytes;
    qsizetype m_rows = 0;

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const QByteArray slice = writeCsv(m_pending);
        m_bytes += m_bytes.isEmpty() ? slice : slice.sliced(BomSize);
        m_pending.clear();
    }
};

// The file of the header and count rows, row(i) made for each, in parts at
// once: each part is written as the slices of one file are, and the parts
// joined. The first field of a row is a number or a kind's name, which
// reads the same wherever a slice begins.
QByteArray csvInParts(const QStringList &header, qsizetype count, const std::function<QStringList(qsizetype)> &row)
{
    constexpr qsizetype RowsPerPart = 4096;
    constexpr qsizetype BomSize = 3;
    const int parts = partsOf(count, RowsPerPart);
    std::vector<QByteArray> written(static_cast<std::size_t>(parts));
    // Each part writes to its own element of written, so no lock is needed, and joining by index
    // keeps the rows in order. row is called from several parts at once and so must do no more
    // than read what they share.
    runOverItems(count, parts, [&](int part, qsizetype begin, qsizetype end) {
        SlicedCsv rows(part == 0 ? header : QStringList{});
        for (qsizetype i = begin; i < end; ++i)
            rows.add(row(i));
        written[std::size_t(part)] = rows.bytes();
    });
    QByteArray out = std::move(written[0]);
    // A part without rows has no bytes, not even a byte order mark, and slicing three off it would
    // be out of range.
    for (std::size_t part = 1; part < written.size(); ++part)
        if (!written[part].isEmpty())
            out += QByteArrayView(written[part]).sliced(BomSize);
    return out;
}

} // namespace

// A file without a complete first row, or whose header fits no single kind, throws and so ends the
// whole call with no batch. Faults in later rows cost just those rows.
ExchangeBatch batchFromCsvFiles(const QList<NamedBytes> &files)
{
    BatchReader reader;
    QList<ReadFile> linkFiles;
    for (const NamedBytes &file : files) {
        ReadFile read{file.fileName, readCsv(file.bytes)};
        if (read.read.windows1252)
            reader.batch.notes << file.fileName + u": read as Windows-1252"_s;
        if (read.read.rows.isEmpty()) {
            // No row but an error means that a quoted field opened in the first row with content
            // is not closed. Naming that line helps more than calling the file empty.
            if (read.read.error)
                throw ExchangeError(u"%1: line %2: %3"_s.arg(file.fileName, QString::number(read.read.error->line),
                                                             read.read.error->message));
            throw ExchangeError(u"%1 is empty: its first row must name its columns"_s.arg(file.fileName));
        }
        const QStringList &header = read.read.rows.first().fields;
        // Must be asked before kindOfHeader, which throws for a header that names no kind's own
        // columns, as a plain links header does.
        if (isLinksHeader(header))
            linkFiles << std::move(read);
        else
            reader.readRecords(read, kindOfHeader(file.fileName, header));
    }
    // The links name records of every file of the call, whatever the order.
    for (const ReadFile &file : std::as_const(linkFiles))
        reader.readLinks(file);
    return std::move(reader.batch);
}

// Returns pairs of a name and the file's bytes, the name being a kind's name or "Links", without
// an extension. Unlisted records are not written, and a kind with no listed record gets no file.
QList<std::pair<QString, QByteArray>> csvFilesFromBatch(const ExchangeBatch &batch)
{
    const QList<ExchangeRecord> &records = batch.records;

    // Each record's number in the files: its own, unless it has none or an
    // earlier record of its kind has it, then one past the largest.
    QList<qint32> numbers(records.size(), 0);
    QSet<quint64> used;
    QMap<RecordKind, qint32> largest;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ExchangeRecord &record = records.at(i);
        // A record passed over here keeps the 0 in numbers, which the next loop takes as the sign
        // that it still needs one.
        if (!record.listed || record.number < 1 || used.contains(numberKey(record.kind, record.number)))
            continue;
        numbers[i] = record.number;
        used.insert(numberKey(record.kind, record.number));
        largest[record.kind] = std::max(largest.value(record.kind), record.number);
    }
    // A separate pass, because a number handed out earlier could be one that a later record brings
    // along. Three Persons with 5, 5 and none become 5, 6 and 7; the other kinds count on their
    // own.
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records.at(i).listed && numbers.at(i) == 0)
            numbers[i] = ++largest[records.at(i).kind];

    // Both ends must be in range and listed, since a links file can't name a record that no file
    // holds. The ParentChild counts and the links file share this test and therefore agree.
    const auto written = [&](const ExchangeLink &link) {
        return link.from >= 0 && link.from < records.size() && link.to >= 0 && link.to < records.size()
               && records.at(link.from).listed && records.at(link.to).listed;
    };
    // How many parents each record has, by record index. A Child link counts for its from end,
    // which is the child.
    QList<int> parents(records.size(), 0);
    for (const ExchangeLink &link : batch.links)
        if (written(link) && link.type == ExchangeLink::Type::Child)
            ++parents[link.from];

    QList<std::pair<QString, QByteArray>> files;
    for (RecordKind kind : allRecordKinds()) {
        const TableDef &table = tableOf(kind);
        QStringList header;
        for (const ColumnDef &column : table.columns)
            header << column.name;
        // The indexes are gathered first so that csvInParts can ask for the r-th row of this kind
        // directly, from whichever part needs it.
        std::vector<qsizetype> ofKind;
        for (qsizetype i = 0; i < records.size(); ++i)
            if (records.at(i).listed && records.at(i).kind == kind)
                ofKind.push_back(i);
        if (ofKind.empty())
            continue;
        files << std::pair{kindName(kind), csvInParts(header, qsizetype(ofKind.size()), [&](qsizetype r) {
                               const qsizetype i = ofKind[std::size_t(r)];
                               const ExchangeRecord &record = records.at(i);
                               QStringList fields;
                               fields.reserve(table.columns.size());
                               for (const ColumnDef &column : table.columns) {
                                   // These three columns don't come from the record's values: the
                                   // number may have been newly given above, the picture is named
                                   // by its file, and ParentChild is counted from the links.
                                   if (column.name == u"RecordID"_s)
                                       fields << QString::number(numbers.at(i));
                                   else if (column.name == u"Picture"_s)
                                       fields << record.pictureName;
                                   else if (column.name == u"ParentChild"_s)
                                       fields << QString::number(parents.at(i));
                                   else
                                       fields << csvFieldText(record.values.value(column.name), column.type);
                               }
                               return fields;
                           })};
    }

    SlicedCsv links(linkColumns);
    for (const ExchangeLink &link : batch.links) {
        if (!written(link))
            continue;
        const ExchangeRecord &from = records.at(link.from);
        const ExchangeRecord &to = records.at(link.to);
        // The number as written, not the record's own, because readLinks compares it with the
        // numbers in the files: a parent renumbered from 5 to 6 must appear as "Parent - 6".
        const QString toNumber = QString::number(numbers.at(link.to));
        QString relation = link.relation;
        if (link.type == ExchangeLink::Type::Child)
            relation = u"Parent - "_s + toNumber;
        else if (link.type == ExchangeLink::Type::Employee)
            relation = u"Boss - "_s + toNumber;
        links.add(QStringList{kindName(from.kind), QString::number(numbers.at(link.from)), kindName(to.kind), toNumber,
                              relation});
    }
    // Without a written link there is no links file, not even one with a bare header.
    if (links.rows() > 0)
        files << std::pair{u"Links"_s, links.bytes()};
    return files;
}

} // namespace tovaro
