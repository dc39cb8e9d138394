#pragma once

#include "exchange/ExchangeBatch.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace tovaro {

struct NamedBytes
{
    QString fileName;
    QByteArray bytes;
};

// The records of CSV files of any kind, each file's kind known by its header,
// and the links of a links file among them, its numbers naming the records
// of the files read with it.
ExchangeBatch batchFromCsvFiles(const QList<NamedBytes> &files);

// A file for each kind among the listed records, named by the kind
// ("Person"), and one named "Links" for the links among them when there are
// any; in kind order, the links last.
QList<std::pair<QString, QByteArray>> csvFilesFromBatch(const ExchangeBatch &batch);

} // namespace tovaro
