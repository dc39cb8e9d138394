/*
 * Looks up windows by slot; the table holds QPointers, so a destroyed window leaves a null entry
 * that reads as an empty slot.
 */
#include "app/WindowRegistry.h"

namespace tovaro {

void WindowRegistry::reset()
{
    WindowCount = 0;
    FreeSlot = 0;
    WindowTable = {nullptr};
    CurrentRecord = {};
}

QWidget *WindowRegistry::window(qint16 slot) const
{
    if (slot < 0 || slot >= WindowTable.size())
        return nullptr;
    return WindowTable.at(slot);
}

QList<QWidget *> WindowRegistry::openWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &w : WindowTable)
        if (w)
            windows << w;
    return windows;
}

} // namespace tovaro
