#pragma once

#include "data/RecordKind.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tovaro {

// Every record and Search window, kept by slot, and the window the user
// worked in last.
class WindowRegistry
{
public:
    WindowRegistry() { reset(); }

    // Back to one empty slot, as at start-up.
    void reset();

    // The window in a slot, or nullptr for an empty or unknown slot.
    QWidget *window(qint16 slot) const;
    // Every open window, in slot order.
    QList<QWidget *> openWindows() const;

    QList<QPointer<QWidget>> WindowTable;
    qint16 WindowCount = 0;
    qint16 FreeSlot = 0;
    WindowRef CurrentRecord;
};

} // namespace tovaro
