#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}

namespace tovaro {

class AppContext;

// The about box. Its picture also switches the wallpaper off and on for
// this run.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(AppContext &context, QWidget *parent = nullptr);
    ~AboutBox() override;

    // Shows a new about box and returns when it closes. While one is open,
    // another request only brings it forward.
    static void showModal(AppContext &context);

    static const QString WallpaperOffText;
    static const QString WallpaperOnText;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void place();
    void pictureClicked();

    AppContext &m_context;
    std::unique_ptr<Ui::frmAbout> m_ui;
};

} // namespace tovaro
