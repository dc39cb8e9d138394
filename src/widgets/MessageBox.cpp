#include "widgets/MessageBox.h"

#include "widgets/UserDialogs.h"

namespace tovaro {

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return Dialogs().question(parent, title, text, buttons, defaultButton);
}

void MessageBox::critical(QWidget *parent, const QString &title, const QString &text)
{
    Dialogs().message(parent, QMessageBox::Critical, title, text);
}

void MessageBox::information(QWidget *parent, const QString &title, const QString &text)
{
    Dialogs().message(parent, QMessageBox::Information, title, text);
}

void MessageBox::warning(QWidget *parent, const QString &title, const QString &text)
{
    Dialogs().message(parent, QMessageBox::Warning, title, text);
}

void MessageBox::plain(QWidget *parent, const QString &title, const QString &text)
{
    Dialogs().message(parent, QMessageBox::NoIcon, title, text);
}

bool ConfirmDeleteRecord(QWidget *parent)
{
    return MessageBox::question(parent, QStringLiteral("Delete Record"),
                                QStringLiteral("Are you sure you want to Delete this record ?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool ConfirmDeleteLink(QWidget *parent)
{
    return MessageBox::question(parent, QStringLiteral("Delete Record Link"),
                                QStringLiteral("Are you sure you want to Delete this link ?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace tovaro
