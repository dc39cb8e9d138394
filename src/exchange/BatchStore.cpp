#include "exchange/BatchStore.h"

namespace tovaro {

ExchangeBatch readBatch(Database &db, const QList<RecordRef> &records, const QString &pictureDir,
                        ExchangeProgress *progress)
{
    (void)db;
    (void)records;
    (void)pictureDir;
    (void)progress;
    return {};
}

ImportReport writeBatch(Database &db, const ExchangeBatch &batch, const QString &pictureDir, ExchangeProgress *progress)
{
    (void)db;
    (void)pictureDir;
    (void)progress;
    ImportReport report;
    report.skipped = batch.skipped;
    report.notes = batch.notes;
    return report;
}

} // namespace tovaro
