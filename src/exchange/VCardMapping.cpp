#include "exchange/VCardMapping.h"

namespace tovaro {

ExchangeBatch batchFromVCards(const VCardReadResult &read, const QString &fileName)
{
    (void)read;
    (void)fileName;
    return {};
}

QList<VCard> vcardsFromBatch(const ExchangeBatch &batch, VCardVersion version)
{
    (void)batch;
    (void)version;
    return {};
}

} // namespace tovaro
