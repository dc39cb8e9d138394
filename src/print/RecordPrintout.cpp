/*
 * Builds the text of one record's page from a fixed layout for its kind. RecordPrintoutLines picks
 * the layout, reads the row once and appends header, fields, gap and description in print order.
 * The description's position depends on the number of lines above it, while the picture is placed
 * by fixed measures, so a layout's fields and gap have to change together.
 */
#include "print/RecordPrintout.h"

#include "print/PrintedRow.h"
#include "print/TextLayout.h"

#include <QList>

namespace tovaro {

namespace {

using namespace Qt::StringLiterals;

// An empty column stands for the person's name.
struct FieldLine
{
    // Padded with blanks to one length within a layout, so that the values start in the same
    // column.
    QString label;
    QString column;
};

struct RecordLayout
{
    QList<FieldLine> fields;
    // Makes up for the number of fields: header, fields and gap come to 17 lines, as 5 + 6 + 6 for
    // a person and 5 + 10 + 2 for a place. Must be at least 1.
    int gapLines;
    QString descriptionHeading;
};

const RecordLayout &layoutOf(RecordKind kind)
{
    // clang-format off
    static const RecordLayout person{
        {{u"Name:         "_s, {}},
         {u"Job Title:    "_s, u"JobTitle"_s},
         {u"Alias/EMail:  "_s, u"Alias"_s},
         {u"Birthday:     "_s, u"DateOfBirth"_s},
         {u"Phone1:       "_s, u"Phone1"_s},
         {u"Phone2:       "_s, u"Phone2"_s}},
        6, u"Description:  "_s};
    static const RecordLayout place{
        {{u"Name:         "_s, u"Name"_s},
         {u"Street:       "_s, u"Street"_s},
         {u"City:         "_s, u"City"_s},
         {u"State:        "_s, u"State"_s},
         {u"Zip Code:     "_s, u"ZipCode"_s},
         {u"GPS Location: "_s, u"GPSLocation"_s},
         {u"VoiceNumber:  "_s, u"VoiceNumber"_s},
         {u"FaxNumber:    "_s, u"FaxNumber"_s},
         {u"DataNumber:   "_s, u"DataNumber"_s},
         {u"OtherNumber:  "_s, u"OtherNumber"_s}},
        2, u"Description:  "_s};
    static const RecordLayout item{
        {{u"Item Name:         "_s, u"Name"_s},
         {u"Serial Number:     "_s, u"IDNumber"_s},
         {u"Date:              "_s, u"Date"_s},
         {u"Warranty (Months): "_s, u"WarrantyDuration"_s},
         {u"Cost:              "_s, u"Cost"_s},
         {u"GPS Location:      "_s, u"GPSLocation"_s}},
        6, u"Description:"_s};
    static const RecordLayout action{
        {{u"Name:                "_s, u"Name"_s},
         {u"Tracking Number:     "_s, u"RecordID"_s},
         {u"Priority:            "_s, u"Priority"_s},
         {u"Date Start:          "_s, u"DateStarted"_s},
         {u"Completed Estimate:  "_s, u"DateCompletedEstimate"_s},
         {u"Completed Actual:    "_s, u"DateCompletedActual"_s}},
        6, u"Description:"_s};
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

} // namespace

QStringList RecordPrintoutLines(Database &db, const RecordRef &record)
{
    const RecordLayout &layout = layoutOf(record.kind);
    const std::optional<PrintedRow> row = readPrintedRow(db, record);
    if (!row)
        return {};

    const QString rule(RecordRuleWidth, u'_');
    QStringList lines{rule, QString(), QString(35, u' ') + kindName(record.kind) + u" Record"_s, rule, QString()};
    for (const FieldLine &field : layout.fields) {
        // A line feed in a value adds a line and moves everything below it down.
        const QString value = field.column.isEmpty() ? row->personName() : row->text(field.column);
        lines << printedLines(field.label + value);
    }
    // The gap is one print statement of line feeds, which ends one more line.
    lines << printedLines(QString(layout.gapLines - 1, u'\n'));
    lines << layout.descriptionHeading << QString();
    // WrapText ends its last line with a line feed too, so splitting leaves an empty line before
    // the closing rule. An empty description gives a single empty line here.
    lines << printedLines(WrapText(row->text(u"Description"_s), DescriptionWidth));
    lines << rule;
    return lines;
}

} // namespace tovaro
