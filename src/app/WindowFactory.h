#pragma once

#include <QString>

class QWidget;

namespace tovaro {

class AppContext;

// The window the registry opens for a kind: a record window for a record
// kind, the Search window for "Search"; nullptr for anything else.
QWidget *CreateWindowForKind(AppContext &context, const QString &kind, qint16 slot);

// Makes the registry of context open its windows through CreateWindowForKind.
void UseWindowFactory(AppContext &context);

} // namespace tovaro
