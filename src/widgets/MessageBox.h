#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tovaro {

// Every message box of the program goes through here, so that a test can
// answer it in advance instead of blocking on a modal dialog.
class MessageBox
{
public:
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);
    static void critical(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    // A message without an icon.
    static void plain(QWidget *parent, const QString &title, const QString &text);

    // Test seam: the next box is not shown and gives this answer.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // Test seam: no box is shown; each gives its default button.
    static void setSilent(bool silent);
    // The texts of the boxes asked since the last clear, shown or not.
    static QStringList asked();
    static void clearAsked();

private:
    static QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};

// Yes/No questions with No as the default, so Enter answers No.
bool ConfirmDeleteRecord(QWidget *parent);
bool ConfirmDeleteLink(QWidget *parent);

} // namespace tovaro
