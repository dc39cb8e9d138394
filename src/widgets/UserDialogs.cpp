/*
 * Gives the program one place to ask the user: dialogs() picks the installed object or else the
 * shared ShownDialogs. That class runs Qt's message, input and file dialogs modally, so those
 * calls return only after the user has closed the box. The relation question and the enlarged view
 * are run by functions the caller brings along, and help goes to a window of its own.
 */
#include "widgets/UserDialogs.h"

#include "widgets/Help.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

ShownDialogs &shownDialogs()
{
    // Built on the first call, so a run that always has its own dialogs installed never creates
    // it.
    static ShownDialogs shown;
    return shown;
}

UserDialogs *installed = nullptr;

QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // A message names files and folders that the user may want to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only standard buttons are put in the box, so the number exec returns converts back to one of
    // them.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs &dialogs()
{
    return installed ? *installed : shownDialogs();
}

void installDialogs(UserDialogs *dialogs)
{
    // Only the pointer is kept: the object stays with the caller and must live until another one,
    // or nullptr, is installed.
    installed = dialogs;
}

QMessageBox::StandardButton ShownDialogs::question(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return showBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

void ShownDialogs::message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // The answer is dropped, as OK is the only button, but the call still waits until the box is
    // closed.
    showBox(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QString> ShownDialogs::inputText(QWidget *parent, const QString &title, const QString &prompt,
                                               const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // The flag tells Cancel from OK on an empty line: the first gives nothing, the second an empty
    // string.
    if (!ok)
        return std::nullopt;
    return answer;
}

std::optional<QString> ShownDialogs::choosePictureFile(QWidget *parent)
{
    QFileDialog dialog(parent, u"Open Picture"_s, QString(), u"Pictures (*.Bmp)"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // dog.bmp and DOG.BMP are bitmaps as much as dog.Bmp.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // A name typed without a suffix gets this one: dog becomes dog.Bmp.
    dialog.setDefaultSuffix(u"Bmp"_s);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().first();
    return std::nullopt;
}

QStringList ShownDialogs::chooseImportFiles(QWidget *parent, const QStringList &filters)
{
    QFileDialog dialog(parent, u"Import"_s, QDir::homePath());
    dialog.setNameFilters(filters);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (dialog.exec() == QDialog::Accepted)
        return dialog.selectedFiles();
    return {};
}

std::optional<ChosenFile> ShownDialogs::chooseExportFile(QWidget *parent, const QString &suggested,
                                                         const QStringList &filters, int selected)
{
    QFileDialog dialog(parent, u"Export"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The suffix of the chosen filter goes on a name typed without one, and
    // the dialog asks before that file is overwritten.
    const auto suffixOf = [](const QString &filter) { return filter.section(u"*."_s, 1).section(u')', 0, 0); };
    // For a filter like "Text (*.txt)" suffixOf cuts out txt. Following the signal keeps the
    // suffix in step when the user picks another filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    // value gives an empty string, not a crash, when selected lies outside the list.
    const QString first = filters.value(selected);
    dialog.selectNameFilter(first);
    // Set by hand for the first filter, because filterSelected reports the user's choices and not
    // selectNameFilter.
    dialog.setDefaultSuffix(suffixOf(first));
    // The suggested path is split: /data/list.txt opens the folder /data with list.txt filled in.
    // A bare name resolves against the current directory.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf gives -1 for a filter not found in the list; max turns that into 0, so the index is
    // never negative.
    return ChosenFile{dialog.selectedFiles().first(), std::max(0, int(filters.indexOf(dialog.selectedNameFilter())))};
}

QString ShownDialogs::chooseRelation(const RelationQuestion &question)
{
    // show must hold a function; calling an empty std::function throws.
    return question.show();
}

std::optional<QString> ShownDialogs::editEnlarged(const EnlargedView &view)
{
    return view.show();
}

std::optional<PrintDestination> ShownDialogs::printDestination()
{
    return std::nullopt;
}

void ShownDialogs::showHelp(QWidget *parent)
{
    // Unlike the message boxes this does not wait for the user, since showHelpWindow only shows
    // its window.
    showHelpWindow(parent);
}

} // namespace tovaro
