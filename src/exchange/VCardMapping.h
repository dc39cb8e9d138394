#pragma once

#include "exchange/ExchangeBatch.h"
#include "exchange/VCard.h"

namespace tovaro {

// The persons and places the cards describe, with the links among them: a
// person's addresses as places linked to it, its RELATED cards and names.
// The read's skipped cards and notes are in the batch, each after the file's
// name: "people.vcf: line 17: END:VCARD missing".
ExchangeBatch batchFromVCards(const VCardReadResult &read, const QString &fileName);

// A card for each listed Person and Place of the batch, carrying the batch's
// links: addresses, RELATED.
QList<VCard> vcardsFromBatch(const ExchangeBatch &batch, VCardVersion version);
// The same cards written as one file, each card written as soon as it is made.
QByteArray vcardFileFromBatch(const ExchangeBatch &batch, VCardVersion version);

} // namespace tovaro
