#include "widgets/WindowRegistry.h"

#include "widgets/Twips.h"
#include "widgets/WindowFrame.h"
#include "widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <limits>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {
const QString SearchKind = u"Search"_s;
}

void WindowRegistry::reset()
{
    m_windowCount = 0;
    m_freeSlot = 0;
    m_windowTable = {nullptr};
    m_currentRecord = {};
}

QWidget *WindowRegistry::window(qint16 slot) const
{
    if (slot < 0 || slot >= m_windowTable.size())
        return nullptr;
    return m_windowTable.at(slot);
}

QList<QWidget *> WindowRegistry::openWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &w : m_windowTable)
        if (w)
            windows << w;
    return windows;
}

QWidget *WindowRegistry::OpenWindow(WindowRef ref)
{
    qint16 slot = 0;
    while (m_windowTable.at(slot))
        ++slot;
    // The last slot is always kept empty; a full table cannot take more.
    if (slot == m_windowCount && m_windowCount == std::numeric_limits<qint16>::max())
        return nullptr;
    if (!m_factory)
        return nullptr;
    m_freeSlot = slot;
    // A Search window learns what to list from CurrentRecord while it is made.
    if (ref.Kind == SearchKind && isRecordKind(ref.RecordID)) {
        m_currentRecord.Kind = ref.RecordID;
        m_currentRecord.RecordID.clear();
    }
    QWidget *window = m_factory(ref.Kind, slot);
    if (!window)
        return nullptr;
    if (m_freeSlot == m_windowCount) {
        ++m_windowCount;
        m_windowTable.append(nullptr);
    }
    m_windowTable[slot] = window;

    place(window, ref);
    if (ref.Kind != SearchKind && !ref.RecordID.isEmpty()) {
        // A window is told which record to show the way a user would ask:
        // the number goes into its record-number box and that box's query
        // box is ticked.
        auto *number = window->findChild<QLineEdit *>(u"txtRecordID"_s);
        auto *query = window->findChild<QCheckBox *>(u"chkRecordID"_s);
        if (number && query) {
            number->setText(ref.RecordID);
            if (!query->isChecked())
                query->click();
        }
    }
    window->show();
    return window;
}

void WindowRegistry::place(QWidget *window, const WindowRef &ref)
{
    const QSize screen = PixelsToTwips(QGuiApplication::primaryScreen()->geometry().size());
    // A position is that of the whole window, its frame included, and so is
    // the size the screen's edges hold it by.
    const QMargins frame = windowFrameMargins(window);
    const QSize size = PixelsToTwips(window->size().grownBy(frame));
    QPoint position;
    if (ref.Kind != SearchKind) {
        position = RecordWindowPosition(m_freeSlot, size, screen);
    } else if (isRecordKind(ref.RecordID)) {
        position = KindSearchWindowPosition;
    } else {
        const QWidget *current = this->window(m_currentRecord.Slot);
        const QPoint from = current ? PixelsToTwips(current->pos()) : QPoint(0, 0);
        position = SearchWindowPosition(from, size, screen);
    }
    window->move(TwipsToPixels(position));
}

QWidget *WindowRegistry::OpenSearchWindow()
{
    if (m_currentRecord.RecordID.isEmpty())
        return nullptr;
    return OpenWindow(WindowRef{SearchKind, 0, QString()});
}

} // namespace tovaro
