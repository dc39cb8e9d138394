/*
 * A fixed-size home window whose input runs mainly through one event filter: focus, key and mouse
 * events of its child widgets arrive there, are matched to a record kind, and end in a request to
 * the window registry.
 */
#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

class QFrame;
class QKeyEvent;
class QPushButton;

namespace Ui {
class frmMain;
}

namespace tovaro {

class AppContext;

// The program's home window: one button per record kind, Setup and Help.
// Closing it ends the program.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(AppContext &context);
    ~MainWindow() override;

Q_SIGNALS:
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();
    void kindButtonReleased(const QString &kind, Qt::MouseButton button);
    bool kindKeyPressed(const QString &kind, const QKeyEvent &press);
    QString kindOf(const QObject *button) const;
    void showFocus(QPushButton *button, QFrame *frame);
    void windowStateChanged();

    struct KindFrame
    {
        QFrame *frame;
        QString normal;
        QString focused;
    };

    AppContext &m_context;
    std::unique_ptr<Ui::frmMain> m_ui;
    // Keyed by the button and filled in the constructor. Both style texts are built then, so a
    // focus change only swaps one for the other.
    QHash<const QObject *, KindFrame> m_kindFrames;
};

} // namespace tovaro
