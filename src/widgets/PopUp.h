#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class frmPopUp;
}

namespace tovaro {

class AppContext;

// The small notice window: a success message that closes itself a second
// after it appeared, or a busy notice that stays until its caller ends it.
class PopUp : public QDialog
{
    Q_OBJECT

public:
    // beside the window the user worked in last, or centred when there is none.
    static PopUp *showNotice(const AppContext &context, const QString &message);
    // Paint::Now returns once the notice is on screen (see paintNow);
    // WithEventLoop leaves the painting to the caller's event loop, which
    // runs without user input.
    enum class Paint { Now, WithEventLoop };
    static PopUp *showBusy(const AppContext &context, const QString &firstLine, Paint paint = Paint::Now);

    ~PopUp() override;

    QString message() const;
    void setMessage(const QString &text);
    // Makes this notice a busy notice (again): its timer stops until
    // closeAfter, and it shows the first line above "DO NOT INTERRUPT!".
    void setBusy(const QString &firstLine);
    // Ends a busy notice: it closes after the interval.
    void closeAfter(int milliseconds);
    // Returns once the window system shows the notice with its current text,
    // for a caller that blocks the thread next: a label that is only set, or
    // a window that is not yet mapped, would stay blank meanwhile.
    void paintNow();

    static constexpr int NoticeMilliseconds = 1000;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    explicit PopUp(const AppContext &context);
    void place();
    void setBusyText(const QString &firstLine);

    const AppContext &m_context;
    std::unique_ptr<Ui::frmPopUp> m_ui;
    QTimer m_tmrPopUp;
};

} // namespace tovaro
