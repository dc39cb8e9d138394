#pragma once

#include "exchange/Exchange.h"
#include "exchange/ExchangeBatch.h"

namespace tovaro {

class Database;

// The records asked for, listed, and every record linked to one of them,
// unlisted, with all links that touch a listed record. Listed records without
// a stable identity get one now. Throws ExchangeError when the user cancelled.
ExchangeBatch readBatch(Database &db, const QList<RecordRef> &records, const QString &pictureDir,
                        ExchangeProgress *progress = nullptr);

// Writes the batch in one transaction (see importFiles) and reports it; its
// skipped and notes go into the report.
ImportReport writeBatch(Database &db, const ExchangeBatch &batch, const QString &pictureDir,
                        ExchangeProgress *progress = nullptr);

} // namespace tovaro
