#pragma once

#include <QString>
#include <QStringList>

namespace tovaro {

// The four record kinds, in their order: "Person", "Place", "Item", "Action".
const QStringList &RecordKinds();
bool IsRecordKind(const QString &kind);
// Position in the kind order, -1 for a text that names no kind.
int KindOrder(const QString &kind);
// Name of the link table joining two kinds, the earlier kind first.
QString LinkTableName(const QString &kindA, const QString &kindB);
// The ten link tables, in creation order.
const QStringList &LinkTables();

// Names a window and the record it shows. Kind is a record kind or "Search";
// RecordID is the record number in decimal, empty when none is shown.
struct WindowRef
{
    QString Kind;
    qint16 Slot = -1;
    QString RecordID;

    bool operator==(const WindowRef &) const = default;
};

} // namespace tovaro
