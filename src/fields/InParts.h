#pragma once

#include <QtGlobal>

#include <functional>

namespace tovaro {

// The number of parts a long piece of work is shared out in: one for each
// processor, but at most four, as beyond that memory is what they wait for.
int workParts();

// Runs work(part) for every part from 0 to parts - 1: part 0 on this thread,
// the others each on a thread of its own (here too, after part 0, when no
// thread can be started), and returns when all have ended. Then throws what
// the first part in their order that threw threw.
void runInParts(int parts, const std::function<void(int part)> &work);

// How many parts count items are shared out in when each part should hold
// at least perPart of them: from one to workParts().
int partsOf(qsizetype count, qsizetype perPart);

// Runs work(part, begin, end) through runInParts for the items from 0 to
// count, cut into parts of about the same size, in their order.
void runOverItems(qsizetype count, int parts,
                  const std::function<void(int part, qsizetype begin, qsizetype end)> &work);

} // namespace tovaro
