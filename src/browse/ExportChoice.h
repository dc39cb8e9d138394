#pragma once

#include "exchange/Exchange.h"
#include "fields/RecordKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tovaro {

// The format records are exported in when the user does not choose one:
// vCard for persons and places, iCalendar for actions, CSV for anything else.
ExchangeFormat exportFormatFor(const QList<RecordRef> &records);

// ".vcf", ".ics", ".csv"
QString exchangeSuffix(ExchangeFormat format);

// A file name for an export of records in format: the record's own name for
// one record (recordName, when it gives a name a file may have), else the
// kinds ("Persons and Places.vcf").
QString suggestedExportName(const QList<RecordRef> &records, ExchangeFormat format, const QString &recordName = {});

// Text made fit to be a file's name on any desktop: no separators, no
// characters other systems refuse, no leading dot; empty when nothing is left.
QString fileNameFrom(const QString &text);

// The local files among the dropped URLs that an import reads, by their
// names; folders and other files are left out.
QStringList importableFiles(const QList<QUrl> &urls);

// The file an export writes to, from the name typed in a save dialog and
// the format of the dialog's chosen filter: the name as typed when it ends
// in a format's suffix, else with the filter's suffix.
QString exportFileName(const QString &typed, ExchangeFormat filterFormat);

} // namespace tovaro
