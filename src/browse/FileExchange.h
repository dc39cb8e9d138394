#pragma once

#include "exchange/Exchange.h"
#include "fields/RecordKind.h"

#include <QList>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDropEvent;
class QWidget;

namespace tovaro {

class AppContext;

// The filters of the import dialog.
QStringList importFilters();
// The filters of the export dialog, in this order.
enum class ExportFilter { VCard3, VCard4, ICalendar, Csv };
QStringList exportFilters();

// Runs work on a thread of its own and returns once it has ended, throwing
// what it threw. The first half second takes no input, as any short wait of
// the program; then a modal progress dialog shows how far work has come, and
// its Cancel makes work's progress answer false. work touches no window; the
// database is busy meanwhile (AppContext::databaseBusy).
void runWithProgress(AppContext &context, QWidget *parent, const QString &label,
                     const std::function<void(ExchangeProgress &)> &work);

// Imports the files and tells the report in a message box; an error, in a
// message box too; a cancel, not at all. Open Search windows show what was
// imported when they are next activated.
void importWithReport(AppContext &context, QWidget *parent, const QStringList &files);
// Asks for files to import (Ctrl+I) and imports them.
void chooseAndImport(AppContext &context, QWidget *parent);
// Asks where to export the records to (Ctrl+E), suggesting a name and the
// format by what they are, exports them and tells the report.
void chooseAndExport(AppContext &context, QWidget *parent, const QList<RecordRef> &records);

// The files of a drop that an import reads. None for a drag that began in
// this program, whatever it carries: a drag of records links them.
QStringList filesToImport(const QDropEvent &event);

// Imports the files dropped on a window from other programs. The window's
// own drops pass by untouched.
class FileDropImport : public QObject
{
    Q_OBJECT

public:
    FileDropImport(AppContext &context, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_context;
    QWidget *m_window;
};

// A Search window's selection on its way: the records, for the program's own
// windows, and files for the other programs it is dropped on. The files are
// written only when such a program asks for them (text/uri-list, as bytes,
// as the window system asks), so that a
// drag that links records costs no export; they go into a folder of the
// run's own and stay there until the program ends.
class ExportDragData : public QMimeData
{
    Q_OBJECT

public:
    // The records are the ones DragLink::mimeDataFor fills in.
    ExportDragData(AppContext &context, QWidget *window);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    void exportOnce();

    AppContext &m_context;
    QPointer<QWidget> m_window;
    bool m_tried = false;
    bool m_exporting = false;
};

} // namespace tovaro
