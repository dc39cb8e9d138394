#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class frmMain;
}

namespace tovaro {

// The program's home window: one button per record kind, Setup and Help.
// Closing it ends the program.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow();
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
    void windowStateChanged();

    std::unique_ptr<Ui::frmMain> m_ui;
};

} // namespace tovaro
