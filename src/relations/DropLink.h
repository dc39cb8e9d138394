#pragma once

#include "fields/RecordKind.h"

#include <QString>

namespace tovaro {

// A record window or a Search window's selection was dropped on the record
// window of target: asks for the relation and writes the links.
void DropOnto(const WindowRef &source, const WindowRef &target);

// The relation for a drop, the special choices turned into their stored
// form; empty when the user cancelled.
QString AskRelation(const WindowRef &source, const WindowRef &target);

void ReportLinkResult(bool linked);

} // namespace tovaro
