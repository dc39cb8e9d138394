#pragma once

#include "exchange/Exchange.h"
#include "exchange/ExchangeBatch.h"

#include <array>
#include <functional>
#include <utility>

namespace tovaro {

class Database;

// Whether a file carries the links between records of two kinds (either order).
using LinkKinds = std::function<bool(RecordKind, RecordKind)>;

// The identities a read gave to records that had none, until they are stored.
class NewIdentities
{
public:
    void add(RecordKind kind, const QString &uid, qint32 number);
    // Stores them all in one transaction. Throws DbError.
    void store(Database &db);

private:
    std::array<QList<std::pair<QString, qint32>>, 4> m_byKind;
};

// The records asked for, listed, and every record linked to one of them,
// unlisted, with all links that touch a listed record. An unlisted item or
// todo comes without its Description, which no file carries. Given linkKinds,
// only the links it takes are read, and only the records they reach. Listed
// records without a stable identity get one now, stored before readBatch
// returns, or given unstored, left there for the caller to store. Throws
// ExchangeError when the user cancelled.
ExchangeBatch readBatch(Database &db, const QList<RecordRef> &records, const QString &pictureDir,
                        ExchangeProgress *progress = nullptr, const LinkKinds &linkKinds = {},
                        NewIdentities *unstored = nullptr);

// Writes the batch in one transaction (see importFiles) and reports it; its
// skipped and notes go into the report. A record is the stored one of its
// kind with its identity; without one, a person of the same full name and
// birthday, or a record whose own columns all hold the same values; else it
// is added. A record the engine refuses is skipped alone ("people.vcf line
// 17: <reason>"), and its links with it.
ImportReport writeBatch(Database &db, const ExchangeBatch &batch, const QString &pictureDir,
                        ExchangeProgress *progress = nullptr);

} // namespace tovaro
