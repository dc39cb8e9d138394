#pragma once

#include "fields/RecordKind.h"
#include "fields/SearchEntry.h"

#include <QImage>
#include <QString>

namespace tovaro {

class AppContext;

// The record window's Print button and Print Screen key: prints the stored
// record that ownRef names on one portrait page, read from the database, so
// unsaved edits are not printed. picture is the record's stored picture
// (ReadStoredPicture); a null one prints none. The job goes to the print
// system's default printer; without one, or when the print system does not
// take the job (the printer rejects jobs, is stopped or gone), the printout
// is saved as a PDF file in the start directory's "Printouts" folder. A notice tells which of the two happened;
// a message box says when neither worked.
void printRecordWindow(const AppContext &context, const WindowRef &ownRef, const QImage &picture);

// The Search window's Print Record button and Print Screen key: prints the
// selected entries, given in list order as SearchWindow::selectedEntries()
// returns them, as a table on landscape pages under the window's caption.
// A selected ".." entry is left out. Goes to the printer or a PDF file as
// printRecordWindow does.
void printSearchSelection(const AppContext &context, const QString &caption,
                          const QList<SearchEntry> &selectedInListOrder);

} // namespace tovaro
