#pragma once

#include <QString>

class QWidget;

namespace tovaro {

// The window the registry opens for a kind: a record window for a record
// kind, the Search window for "Search"; nullptr for anything else.
QWidget *CreateWindowForKind(const QString &kind, qint16 slot);

} // namespace tovaro
