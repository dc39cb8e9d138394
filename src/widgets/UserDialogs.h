#pragma once

#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tovaro {

// Where printouts go instead of the print system.
struct PrintDestination
{
    // Stands in for the default printer: the job is written to this PDF
    // file. Empty: there is no printer.
    QString printerFile;
    // The folder for PDF printouts; empty: the start directory's "Printouts".
    QString pdfFolder;
};

// The relation dialog of a drop. The dialog belongs to the drop, which
// knows where to place it; show runs it modally and gives the relation,
// empty after Cancel.
struct RelationQuestion
{
    QStringList choices;
    std::function<QString()> show;
};

// A record's description or picture enlarged. show runs the window modally
// and gives the edited text after OK, nothing after Cancel.
struct EnlargedView
{
    bool description = true;
    QString title;
    QString text;
    QPixmap picture;
    std::function<std::optional<QString>()> show;
};

// The file a save dialog chose and the filter it was chosen with, by its
// place among the filters offered.
struct ChosenFile
{
    QString file;
    int filter = 0;
};

// Everything the program asks of the person in front of it. The program
// reaches it through dialogs(); a test installs its own answers instead.
class UserDialogs
{
public:
    virtual ~UserDialogs();

    // A box with the question icon; gives the button chosen.
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    // A box with OK only.
    virtual void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    // A one-line input box; nothing after Cancel.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &prompt,
                                             const QString &defaultText) = 0;
    // A bitmap file to open; nothing after Cancel.
    virtual std::optional<QString> choosePictureFile(QWidget *parent) = 0;
    // Files to import, with the name filters offered; empty after Cancel.
    virtual QStringList chooseImportFiles(QWidget *parent, const QStringList &filters) = 0;
    // A file to export to, suggested (a path) and filters offered, the one
    // at selected chosen first; nothing after Cancel.
    virtual std::optional<ChosenFile> chooseExportFile(QWidget *parent, const QString &suggested,
                                                       const QStringList &filters, int selected) = 0;
    // The relation for a drop; empty after Cancel.
    virtual QString chooseRelation(const RelationQuestion &question) = 0;
    // The enlarged view: the edited text after OK, nothing after Cancel.
    virtual std::optional<QString> editEnlarged(const EnlargedView &view) = 0;
    // Where a printout goes; nothing: to the print system.
    virtual std::optional<PrintDestination> printDestination() = 0;
    virtual void showHelp(QWidget *parent) = 0;
};

// The installed dialogs, the ones shown on the screen unless a test
// installed its own.
UserDialogs &dialogs();
// nullptr installs the shown dialogs again.
void installDialogs(UserDialogs *dialogs);

// The dialogs as the person sees them.
class ShownDialogs final : public UserDialogs
{
public:
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &prompt,
                                     const QString &defaultText) override;
    std::optional<QString> choosePictureFile(QWidget *parent) override;
    QStringList chooseImportFiles(QWidget *parent, const QStringList &filters) override;
    std::optional<ChosenFile> chooseExportFile(QWidget *parent, const QString &suggested, const QStringList &filters,
                                               int selected) override;
    QString chooseRelation(const RelationQuestion &question) override;
    std::optional<QString> editEnlarged(const EnlargedView &view) override;
    std::optional<PrintDestination> printDestination() override;
    void showHelp(QWidget *parent) override;
};

} // namespace tovaro
