#pragma once

#include "browse/SearchEntries.h"
#include "browse/SearchListModel.h"
#include "fields/RecordKind.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class frmSearch;
}

namespace tovaro {

class AppContext;
class DragLink;

// Lists the top-level records of a kind, or the records related to one
// record, and walks from record to record along their relations.
class SearchWindow : public QWidget
{
    Q_OBJECT

public:
    SearchWindow(AppContext &context, qint16 slot);
    ~SearchWindow() override;

    const WindowRef &ownRef() const { return m_ownRef; }
    const WindowRef &currentView() const { return SearchTrail.last(); }
    qint16 TrailLevel() const { return qint16(SearchTrail.size()); }

    // The selected entries, in the list's order.
    QList<SearchEntry> selectedEntries() const;
    // The records among them, as a drag of the selection carries them.
    QList<WindowRef> selectedRecords() const;
    QList<RecordRef> selectedRecordRefs() const;

    // Rebuilds the list and the caption from the current view.
    void FillSearchList();

    WindowRef SearchOrigin;
    QList<WindowRef> SearchTrail;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEntries(QList<SearchEntry> entries);
    void fitWidth();
    void entryDoubleClicked();
    void openRecords();
    void addRecord();
    void printSelection();
    void exportRecords();
    void deleteRecords();
    void deleteLinks();
    void listReleased(Qt::MouseButton button);
    bool keyReleased(int key);
    QString timedView() const;

    AppContext &m_context;
    std::unique_ptr<Ui::frmSearch> m_ui;
    SearchListModel m_model;
    WindowRef m_ownRef;
    DragLink *m_drag = nullptr;
    // What the list shows was filled from; none for the open-action lists.
    std::optional<SearchListStamp> m_filled;
    qsizetype m_longest = 0;
    bool m_timedOnce = false;
};

} // namespace tovaro
