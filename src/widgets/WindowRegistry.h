#pragma once

#include "fields/RecordKind.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovaro {

// Every record and Search window, kept by slot, and the window the user
// worked in last. Windows are opened only through here.
class WindowRegistry
{
public:
    // Makes the window for a kind ("Person" ... "Action", "Search") that is
    // to live in the given slot; nullptr when there is none for the kind.
    using WindowFactory = std::function<QWidget *(const QString &kind, qint16 slot)>;

    WindowRegistry() { reset(); }

    // Back to one empty slot, as at start-up.
    void reset();
    void setWindowFactory(WindowFactory factory) { m_factory = std::move(factory); }

    // Opens and shows a new window for ref (taken by value: callers pass
    // CurrentRecord, which this changes); gives it, or nullptr when none
    // could be made. A Search ref whose RecordID is a kind name asks for a
    // list of that whole kind.
    QWidget *OpenWindow(WindowRef ref);
    // A Search window for the record of CurrentRecord, if it names one.
    QWidget *OpenSearchWindow();

    // The window in a slot, or nullptr for an empty or unknown slot.
    QWidget *window(qint16 slot) const;
    // Every open window, in slot order.
    QList<QWidget *> openWindows() const;

    const QList<QPointer<QWidget>> &WindowTable() const { return m_windowTable; }
    qint16 WindowCount() const { return m_windowCount; }
    qint16 FreeSlot() const { return m_freeSlot; }
    // The window the user worked in last; the main window clears its record.
    const WindowRef &CurrentRecord() const { return m_currentRecord; }
    void setCurrentRecord(const WindowRef &ref) { m_currentRecord = ref; }

private:
    void place(QWidget *window, const WindowRef &ref);

    QList<QPointer<QWidget>> m_windowTable;
    qint16 m_windowCount = 0;
    qint16 m_freeSlot = 0;
    WindowRef m_currentRecord;
    WindowFactory m_factory;
};

} // namespace tovaro
