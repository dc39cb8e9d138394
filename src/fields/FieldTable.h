#pragma once

#include "fields/Tables.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovaro {

// How SaveRecord turns a box's text into its column's value.
enum class SaveAs {
    ProperCase,
    AsTyped,
    UpperCase, // upper-cased, not trimmed
    Date,
    Int16,
    Currency,
    NotWritten,
};

// One field row of a record window's Details tab.
struct FieldSpec
{
    QString box;    // "txtFirstName"
    QString check;  // "chkFirstName"
    QString label;  // "First Name"
    QString column; // "FirstName"
    int maxLength;  // 0: no limit
    SaveAs saveAs;
    bool lookup;     // typing in it looks up when its query box is ticked
    bool phone;      // telephone mask
    bool digitsOnly; // digit filter (phone and spinner fields too)
    bool centred;
};

struct KindSpec
{
    QString kind;
    QList<FieldSpec> fields; // top to bottom
};

// The field rows of Person, Place, Item or Action; no rows for any
// other text. Action lists its visible Tracking # row (txtRecordID, not
// written); the other kinds keep txtRecordID hidden and do not list it.
const KindSpec &kindFields(const QString &kind);

// The kind's field whose column has that name; nullptr when none.
const FieldSpec *findFieldByColumn(const QString &kind, const QString &column);

// The type of one column of the kind's table; nullopt when there is no such column.
std::optional<ColumnType> kindColumnType(const QString &kind, const QString &column);

} // namespace tovaro
