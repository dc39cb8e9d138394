/*
 * Sends message boxes to the object dialogs() returns at the moment of the call, so newly
 * installed answers take effect without a change in the callers. The four kinds without an answer
 * differ only in the icon they pass. The two delete confirmations go through MessageBox::question
 * and reduce the button to a bool.
 */
#include "widgets/MessageBox.h"

#include "widgets/UserDialogs.h"

namespace tovaro {

using namespace Qt::StringLiterals;

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return dialogs().question(parent, title, text, buttons, defaultButton);
}

void MessageBox::critical(QWidget *parent, const QString &title, const QString &text)
{
    dialogs().message(parent, QMessageBox::Critical, title, text);
}

void MessageBox::information(QWidget *parent, const QString &title, const QString &text)
{
    dialogs().message(parent, QMessageBox::Information, title, text);
}

void MessageBox::warning(QWidget *parent, const QString &title, const QString &text)
{
    dialogs().message(parent, QMessageBox::Warning, title, text);
}

void MessageBox::plain(QWidget *parent, const QString &title, const QString &text)
{
    dialogs().message(parent, QMessageBox::NoIcon, title, text);
}

bool ConfirmDeleteRecord(QWidget *parent)
{
    // Comparing with Yes makes any other answer count as a refusal, NoButton included. This
    // function deletes nothing itself; the caller acts on the result.
    return MessageBox::question(parent, u"Delete Record"_s, u"Are you sure you want to Delete this record ?"_s,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool ConfirmDeleteLink(QWidget *parent)
{
    return MessageBox::question(parent, u"Delete Record Link"_s, u"Are you sure you want to Delete this link ?"_s,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace tovaro
