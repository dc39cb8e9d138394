#include "exchange/CsvMapping.h"

namespace tovaro {

ExchangeBatch batchFromCsvFiles(const QList<NamedBytes> &files)
{
    (void)files;
    return {};
}

QList<std::pair<QString, QByteArray>> csvFilesFromBatch(const ExchangeBatch &batch)
{
    (void)batch;
    return {};
}

} // namespace tovaro
