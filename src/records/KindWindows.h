/*
 * Declares one window class per kind of record, each owning its generated form while RecordWindow
 * does the shared work. The forms are only forward declared, which keeps their generated headers
 * out of the files that include this one. ActionWindow overrides the most hooks, because it alone
 * shows a marker in place of a missing date.
 */
#pragma once

#include "records/RecordWindow.h"

#include <memory>

namespace Ui {
class frmPerson;
class frmPlace;
class frmItem;
class frmAction;
} // namespace Ui

namespace tovaro {

using namespace Qt::StringLiterals;

class PersonWindow : public RecordWindow
{
    Q_OBJECT
public:
    PersonWindow(AppContext &context, qint16 slot);
    ~PersonWindow() override;

protected:
    bool okCloses() const override;

private:
    std::unique_ptr<Ui::frmPerson> m_ui;
};

class PlaceWindow : public RecordWindow
{
    Q_OBJECT
public:
    PlaceWindow(AppContext &context, qint16 slot);
    ~PlaceWindow() override;

private:
    std::unique_ptr<Ui::frmPlace> m_ui;
};

class ItemWindow : public RecordWindow
{
    Q_OBJECT
public:
    ItemWindow(AppContext &context, qint16 slot);
    ~ItemWindow() override;

private:
    std::unique_ptr<Ui::frmItem> m_ui;
};

class ActionWindow : public RecordWindow
{
    Q_OBJECT
public:
    ActionWindow(AppContext &context, qint16 slot);
    ~ActionWindow() override;

    // Display text only, put in the completion box while the date is missing. The two leading
    // spaces belong to it, so a comparison with the box must include them.
    static inline const QString PendingMarker = u"  Pending Completion"_s;

protected:
    void rowShown() override;
    void keyReleasedIn(QLineEdit *box) override;
    bool marksChanged(QLineEdit *box) const override;
    void stamped(QLineEdit *box) override;
    QStringList longestTexts(const FieldSpec &field) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool isNameClickBox(const QObject *box) const override;

private:
    void setActualBackground(const QColor &colour);

    std::unique_ptr<Ui::frmAction> m_ui;
};

// The record window for a kind, for the registry; nullptr for other kinds.
RecordWindow *createRecordWindow(AppContext &context, const QString &kind, qint16 slot);

} // namespace tovaro
