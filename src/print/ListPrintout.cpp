/*
 * Lays out the list printout as plain text lines. A column table for each record kind drives both
 * headings and rows; the two have separate widths, which must add up to the same position wherever
 * later columns should line up. ListPrintoutLines walks the entries, opens a header block when the
 * kind changes and gets each row from PrintRecordListLines, which reads the record from the
 * database at that moment. Columns are placed by character count, so the result needs a
 * fixed-pitch font.
 */
#include "print/ListPrintout.h"

#include "print/PrintedRow.h"
#include "print/TextLayout.h"

#include <QList>

namespace tovaro {

namespace {

using namespace Qt::StringLiterals;

// Text is cut to take characters and then filled with blanks to width. With {2, 4}, "Texas"
// becomes "Te" and two blanks; where both numbers are equal, a full value touches the next column.
struct Fit
{
    qint16 take;
    qint16 width;
};

// An empty column stands for the person's name.
struct ListColumn
{
    QString heading;
    Fit headingFit;
    QString column;
    Fit rowFit;
};

// The lists are built on the first call and shared afterwards, so the returned reference stays
// valid while the program runs.
const QList<ListColumn> &columnsOf(RecordKind kind)
{
    // clang-format off
    static const QList<ListColumn> person{
        {u"Person Name"_s, {30, 30}, {},              {30, 30}},
        {u"Job Title"_s,   {22, 24}, u"JobTitle"_s,    {22, 24}},
        {u"Phone1"_s,      {25, 25}, u"Phone1"_s,      {25, 25}},
        {u"Phone2"_s,      {25, 25}, u"Phone2"_s,      {25, 25}},
        {u"Birthday"_s,    {8, 12},  u"DateOfBirth"_s, {8, 12}},
        {u"Alias/EMail"_s, {20, 20}, u"Alias"_s,       {20, 20}}};
    static const QList<ListColumn> place{
        {u"Place Name"_s,  {30, 32}, u"Name"_s,        {30, 32}},
        {u"Street"_s,      {42, 44}, u"Street"_s,      {42, 44}},
        {u"City"_s,        {17, 17}, u"City"_s,        {17, 17}},
        {u"State"_s,       {2, 4},   u"State"_s,       {2, 4}},
        {u"Zip"_s,         {5, 7},   u"ZipCode"_s,     {5, 7}},
        {u"VoiceNumber"_s, {14, 16}, u"VoiceNumber"_s, {14, 16}},
        {u"FaxNumber"_s,   {14, 16}, u"FaxNumber"_s,   {14, 16}}};
    static const QList<ListColumn> item{
        {u"Item Name"_s,   {35, 35}, u"Name"_s,             {35, 35}},
        {u"Serial #"_s,    {10, 10}, u"IDNumber"_s,         {10, 10}},
        {u"Date"_s,        {24, 24}, u"Date"_s,             {24, 24}},
        {u"Warranty"_s,    {4, 6},   u"WarrantyDuration"_s, {4, 6}},
        {u"Cost"_s,        {20, 20}, u"Cost"_s,             {20, 20}},
        {u"GPSLocation"_s, {30, 30}, u"GPSLocation"_s,      {30, 30}}};
    // "Tracking #" stands four places left of the numbers and ends where a
    // six-digit number ends.
    static const QList<ListColumn> action{
        {u"Action Name"_s,        {29, 31}, u"Name"_s,                  {35, 35}},
        {u"Tracking #"_s,         {10, 12}, u"RecordID"_s,              {6, 8}},
        {u"P"_s,                  {2, 4},   u"Priority"_s,              {2, 4}},
        {u"Date Start"_s,         {24, 24}, u"DateStarted"_s,           {24, 24}},
        {u"Completed Estimate"_s, {24, 24}, u"DateCompletedEstimate"_s, {24, 24}},
        {u"Completed Actual"_s,   {24, 24}, u"DateCompletedActual"_s,   {24, 24}}};
    // clang-format on
    switch (kind) {
    case RecordKind::Person:
        return person;
    case RecordKind::Place:
        return place;
    case RecordKind::Item:
        return item;
    case RecordKind::Action:
        break;
    }
    return action;
}

QStringList headerBlock(RecordKind kind)
{
    QString headings;
    for (const ListColumn &c : columnsOf(kind))
        headings += PadRight(c.heading, c.headingFit.take, c.headingFit.width);
    const QString rule(ListRuleWidth, u'_');
    return {rule, QString(), QString(), QString(54, u' ') + u"Records of type "_s + kindName(kind),
            rule, QString(), headings,  rule};
}

QStringList tableRow(const PrintedRow &row)
{
    QString line;
    for (const ListColumn &c : columnsOf(row.kind)) {
        const QString value = c.column.isEmpty() ? row.personName() : row.text(c.column);
        line += PadRight(value, c.rowFit.take, c.rowFit.width);
    }
    // A stored value may hold line feeds, and these split the row into several printed lines.
    return printedLines(line);
}

} // namespace

QStringList PrintRecordListLines(Database &db, const RecordRef &record)
{
    // Answered without touching the database.
    if (record.id == 0)
        return headerBlock(record.kind);
    if (const std::optional<PrintedRow> row = readPrintedRow(db, record))
        return tableRow(*row);
    return {};
}

QStringList ListPrintoutLines(Database &db, const QString &caption, const QList<SearchEntry> &selectedInListOrder)
{
    QStringList lines = printedLines(QString(50, u' ') + caption);
    // An entry of no kind prints nothing, but the next entry of a kind
    // begins a new block.
    std::optional<RecordKind> lastKind;
    for (const SearchEntry &entry : selectedInListOrder) {
        // Skipped before the kinds are compared, so it neither ends the current block nor starts
        // one.
        if (entry == upEntry())
            continue;
        const std::optional<RecordRef> record = entryRecord(entry);
        const std::optional<RecordKind> kind = record ? std::optional(record->kind) : std::nullopt;
        // Only neighbouring entries are compared: Person, Person, Place, Person gives three header
        // blocks. An entry of no kind counts as a change too, so Person, none, Person gives two.
        if (kind != lastKind) {
            lastKind = kind;
            if (kind)
                lines << headerBlock(*kind);
        }
        // A record that is not stored adds no line, though a header block it opened stays.
        if (record)
            lines << PrintRecordListLines(db, *record);
    }
    return lines;
}

} // namespace tovaro
