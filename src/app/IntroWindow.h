#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class frmIntro;
}

namespace tovaro {

class AppContext;

// The full-screen splash. Five seconds after it appears it goes away,
// unless the Wallpaper setting keeps it as a backdrop behind every window.
class IntroWindow : public QWidget
{
    Q_OBJECT

public:
    // The picture comes from the context's start directory.
    explicit IntroWindow(AppContext &context, int splashMilliseconds = 5000);
    ~IntroWindow() override;

    bool hasPicture() const;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void splashTimeUp();
    void backdropClicked();

    AppContext &m_context;
    std::unique_ptr<Ui::frmIntro> m_ui;
    QTimer m_tmrIntro;
};

} // namespace tovaro
