#pragma once

#include <QDialog>
#include <QPixmap>

#include <memory>


namespace Ui {
class frmResizable;
}

namespace tovaro {

class AppContext;

// A record's description or picture enlarged to two thirds of the screen;
// the description can be edited there.
class ResizableWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Description, Picture };

    ResizableWindow(const AppContext &context, Mode mode, const QString &recordName, const QString &description,
                    const QPixmap &picture, QWidget *parent = nullptr);
    ~ResizableWindow() override;

    // Shows the window modally; true when it was left with OK.
    bool run();
    QString memo() const;

    // "Harbour (Resizable Description)"
    static QString title(Mode mode, const QString &recordName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const AppContext &m_context;
    std::unique_ptr<Ui::frmResizable> m_ui;
};

} // namespace tovaro
