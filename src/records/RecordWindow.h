#pragma once

#include "fields/FieldTable.h"
#include "fields/RecordKind.h"
#include "records/RecordLookup.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tovaro {

class AppContext;

// What the four record windows share: a form that shows, edits, saves and
// deletes one record of its kind, and is at the same time a query form.
// Each kind's window adds its form and its differences.
class RecordWindow : public QWidget
{
    Q_OBJECT

public:
    ~RecordWindow() override;

    const WindowRef &ownRef() const { return m_ownRef; }
    const QString &kind() const { return m_ownRef.Kind; }
    RecordKind recordKind() const { return m_kind; }

    void ShowRow(const RecordRow &row);
    void ClearWindow();
    // False when the engine refused the row or a typed value could not be
    // read and was left out; the user has been told which.
    bool SaveRecord();
    void RefreshField(QLineEdit *box);
    void ToggleQueryField(QCheckBox *query, QLineEdit *box);
    QString LookupRecord(const QString &typed);

    // How many query boxes are ticked.
    qint16 TickedCount() const { return m_tickedCount; }
    // Whether the user changed the shown record since it was shown or saved.
    bool Changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    // The stored picture's file name; the one it replaced, whose file goes
    // when the record is saved; whether the picture has been read.
    const QString &PictureName() const { return m_pictureName; }
    const QString &OldPictureName() const { return m_oldPictureName; }
    bool PictureLoaded() const { return m_pictureLoaded; }

protected:
    RecordWindow(AppContext &context, RecordKind kind, qint16 slot);

    // Called by each kind once its form is set up.
    void setUpControls(QTabWidget *tabs);

    // Ok writes the window unless the kind's rule says it closes instead.
    virtual bool okCloses() const;
    // The kind's own touches after a row was shown.
    virtual void rowShown() {}
    // A key was released in a text box, before any lookup.
    virtual void keyReleasedIn(QLineEdit *) {}
    // Whether a key released in the box marks the window changed.
    virtual bool marksChanged(QLineEdit *) const { return true; }
    // A double-click on a date box the kind stamps.
    virtual void stamped(QLineEdit *box) { stampNow(box); }
    // The widest texts the field's box is made to show.
    virtual QStringList longestTexts(const FieldSpec &field) const;

    // Each kind names its calendar buttons with the box a pick fills, and the
    // date boxes a double-click stamps.
    void addCalendarButton(QPushButton *button, QLineEdit *target);
    void addStampBox(QLineEdit *box);
    void stampNow(QLineEdit *box);
    // Loads the picture file of PictureName into the image, leaving the image
    // as it was when there is none to read.
    void reloadPicture();

    // A field row: what the field is, its box and its query box.
    struct FieldControls
    {
        const FieldSpec *def;
        QLineEdit *box;
        QCheckBox *query;
    };

    static constexpr int PictureTab = 2;

    QString caption() const;
    QLineEdit *box(const QString &name) const;
    const FieldControls *controlsOf(const QObject *box) const;

    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The Action window's name box takes part in no mouse handling but its own.
    virtual bool isNameClickBox(const QObject *) const { return false; }
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    void handleKeyRelease(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void handleOwnKey(int key);
    void setCurrentRecordId(const QString &recordId);

    AppContext &m_context;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_txtRecordID = nullptr;
    QCheckBox *m_chkRecordID = nullptr;
    QPlainTextEdit *m_txtDescription = nullptr;
    QLabel *m_picPicture = nullptr;
    QPushButton *m_cmdDelete = nullptr;
    QPushButton *m_cmdNewPicture = nullptr;
    QFrame *m_fraCalendar = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLineEdit *m_calendarTarget = nullptr;
    // Where the focus goes back to when the calendar is hidden.
    QPointer<QWidget> m_focusBeforeCalendar;
    QList<QLineEdit *> m_stampBoxes;
    QList<FieldControls> m_fields;
    // Controls that take part in neither dragging nor dropping.
    QList<QWidget *> m_outsideDrag;

private:
    void okClicked();
    void printRecord();
    void deleteClicked();
    void tabClicked(int index);
    void loadPicture();
    void resetPicture();
    void newPictureClicked();
    void writePictureFiles();
    void enlarge(bool description);
    void showCalendar(QLineEdit *target);
    void dayPicked(const QDate &date);
    void hideCalendar();
    bool calendarShown() const;
    // Whether a key sent to the control would edit it behind the shown calendar.
    bool hiddenByCalendar(const QObject *control) const;
    void setUpDragAndDrop();
    bool acceptsDropAt(const QPoint &pos) const;
    bool opensSearchOnDoubleClick(const QObject *control) const;
    bool releasesDrag(const QObject *control) const;

    RecordKind m_kind;
    WindowRef m_ownRef;
    qint16 m_tickedCount = 0;
    bool m_changed = false;
    QString m_pictureName;
    QString m_oldPictureName;
    bool m_pictureLoaded = false;
};

} // namespace tovaro
