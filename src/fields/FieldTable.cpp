/*
 * Describes in code the rows of boxes that each of the four record kinds shows, and answers
 * questions about them. The table is built once, on first use, and is then only read, so
 * references and pointers handed out stay valid for the rest of the run. Row searches go by kind
 * first and then by column, with exact, case-sensitive matches. Column types come from the table
 * definitions instead, so a column without a row here can still have a type.
 */
#include "fields/FieldTable.h"

#include "fields/RecordKind.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Gathers the three switches that differ from row to row, so that a row can name its combination
// in one word. The constants below fill it by position, so reordering the members would silently
// change what they mean.
struct Flags
{
    bool phone = false;
    bool digitsOnly = false;
    bool centred = false;
};

constexpr Flags Plain{};
constexpr Flags Phone{true, true, false};
constexpr Flags Digits{false, true, false};
constexpr Flags Centred{false, false, true};
constexpr Flags CentredDigits{false, true, true};

// One column name yields both box names: "City" gives txtCity, chkCity and the column City, so the
// name must match the table's column exactly. Lookup is switched on for each row built here. The
// FieldSpec is filled by position and must follow the order of its members.
FieldSpec field(const char *label, const char *name, int maxLength, SaveAs saveAs, Flags flags = Plain)
{
    const QString column = QString::fromLatin1(name);
    return FieldSpec{
        u"txt"_s + column, u"chk"_s + column, QString::fromLatin1(label), column, maxLength, saveAs, true, flags.phone,
        flags.digitsOnly,  flags.centred};
}

// The order within each list is the order of the rows in the window, so moving an entry moves its
// boxes.
QList<KindSpec> buildKinds()
{
    KindSpec person{
        u"Person"_s,
        {field("First Name", "FirstName", 15, SaveAs::ProperCase),
         field("Middle", "MiddleName", 15, SaveAs::ProperCase), field("Last Name", "LastName", 15, SaveAs::ProperCase),
         field("Job Title", "JobTitle", 50, SaveAs::ProperCase), field("Alias\\Email", "Alias", 50, SaveAs::ProperCase),
         field("Birthday", "DateOfBirth", 0, SaveAs::Date), field("Phone 1", "Phone1", 40, SaveAs::AsTyped, Phone),
         field("Phone 2", "Phone2", 22, SaveAs::AsTyped, Phone)}};

    // The columns hold 40 characters, but the mask leaves room for only six
    // extension digits in 22.
    KindSpec place{u"Place"_s,
                   {field("Name", "Name", 50, SaveAs::ProperCase), field("Street", "Street", 60, SaveAs::ProperCase),
                    field("City", "City", 30, SaveAs::ProperCase),
                    field("State", "State", 2, SaveAs::UpperCase, Centred),
                    field("Zip", "ZipCode", 10, SaveAs::ProperCase, CentredDigits),
                    field("GPS", "GPSLocation", 30, SaveAs::ProperCase),
                    field("Voice #", "VoiceNumber", 22, SaveAs::AsTyped, Phone),
                    field("Fax #", "FaxNumber", 22, SaveAs::AsTyped, Phone),
                    field("Data #", "DataNumber", 22, SaveAs::AsTyped, Phone),
                    field("Other #", "OtherNumber", 22, SaveAs::AsTyped, Phone)}};

    // WarrantyDuration allows 4 characters, so the largest number typed is 9999, well within the
    // 16 bits it is saved in.
    KindSpec item{u"Item"_s,
                  {field("Name", "Name", 50, SaveAs::ProperCase),
                   field("Serial #", "IDNumber", 50, SaveAs::ProperCase, Centred),
                   field("Date", "Date", 0, SaveAs::Date),
                   field("Warranty Mon", "WarrantyDuration", 4, SaveAs::Int16, CentredDigits),
                   field("Cost", "Cost", 10, SaveAs::Currency, CentredDigits),
                   field("GPS Location", "GPSLocation", 30, SaveAs::ProperCase)}};

    // RecordID is marked NotWritten, for which storedValue gives no value whatever the box holds.
    // Priority has the same 4-character limit as the warranty months.
    KindSpec action{u"Action"_s,
                    {field("Name", "Name", 50, SaveAs::ProperCase),
                     field("Tracking #", "RecordID", 0, SaveAs::NotWritten, CentredDigits),
                     field("Priority", "Priority", 4, SaveAs::Int16, Digits),
                     field("Started", "DateStarted", 0, SaveAs::Date),
                     field("Completed Est", "DateCompletedEstimate", 0, SaveAs::Date),
                     field("Completed Act", "DateCompletedActual", 0, SaveAs::Date)}};

    return {person, place, item, action};
}

const QList<KindSpec> &allKinds()
{
    // A function-local static is built on the first call, even with several threads calling, and
    // so does not depend on the order in which other files' statics are initialised.
    static const QList<KindSpec> kinds = buildKinds();
    return kinds;
}

} // namespace

const KindSpec &kindFields(const QString &kind)
{
    // Static because the function returns a reference: an unknown kind needs an empty entry that
    // outlives the call. Its field list is empty, so callers can loop over it without a check.
    static const KindSpec none;
    for (const KindSpec &entry : allKinds())
        if (entry.kind == kind)
            return entry;
    return none;
}

const FieldSpec *findFieldByColumn(const QString &kind, const QString &column)
{
    // The pointer returned leads into the static table, so the caller must not delete it. An
    // unknown kind has no rows and ends at nullptr.
    for (const FieldSpec &f : kindFields(kind).fields)
        if (f.column == column)
            return &f;
    return nullptr;
}

std::optional<ColumnType> kindColumnType(const QString &kind, const QString &column)
{
    // Tested before the table search, so that a name which is not a record kind gets no type even
    // if a table bears it.
    if (!isRecordKind(kind))
        return std::nullopt;
    const TableDef *table = findTable(kind);
    if (!table)
        return std::nullopt;
    // Searches the table's columns and not the rows above, so a column that has no box is found
    // too.
    for (const ColumnDef &c : table->columns)
        if (c.name == column)
            return c.type;
    return std::nullopt;
}

} // namespace tovaro
