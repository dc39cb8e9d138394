#pragma once

#include <QString>

class QWidget;

namespace tovaro {

class AppContext;

// The window the registry opens for a kind: a record window for a record
// kind, the Search window for "Search"; nullptr for anything else.
QWidget *createWindowForKind(AppContext &context, const QString &kind, qint16 slot);

// Makes the registry of context open its windows through createWindowForKind.
void useWindowFactory(AppContext &context);

} // namespace tovaro
