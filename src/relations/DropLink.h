#pragma once

#include "fields/RecordKind.h"

#include <QList>
#include <QString>

namespace tovaro {

class AppContext;

// A record window or a Search window's selection was dropped on the record
// window of target: asks for the relation and writes the links. selection
// holds the records a Search window's drag carried.
void DropOnto(AppContext &context, const WindowRef &source, const WindowRef &target,
              const QList<WindowRef> &selection = {});

// The relation for a drop, the special choices turned into their stored
// form; empty when the user cancelled.
QString AskRelation(const AppContext &context, const WindowRef &source, const WindowRef &target);

void ReportLinkResult(const AppContext &context, bool linked);

} // namespace tovaro
