#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace tovaro {

// The program's message boxes, asked through the installed dialogs
// (widgets/UserDialogs.h), so that a test can answer them instead.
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
};

// Yes/No questions with No as the default, so Enter answers No.
bool ConfirmDeleteRecord(QWidget *parent);
bool ConfirmDeleteLink(QWidget *parent);

} // namespace tovaro
