/*
 * Shares a piece of work out over a few threads and waits for it: runOverItems turns a count of
 * items into index ranges and hands each to runInParts, which joins its threads before it passes
 * on a failure.
 */
#include "fields/InParts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tovaro {

int workParts()
{
    // hardware_concurrency may return 0 when the number is unknown, which the clamp makes 1.
    return int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
}

void runInParts(int parts, const std::function<void(int part)> &work)
{
    std::vector<std::exception_ptr> thrown(std::size_t(std::max(parts, 0)));
    const auto run = [&](int part) {
        try {
            work(part);
        } catch (...) {
            // An exception leaving a thread's function would end the program; each part writes
            // only its own slot, so no lock is needed.
            thrown[std::size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> here;
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error &) {
            here.push_back(part);
        }
    }
    if (parts > 0)
        run(0);
    for (const int part : here)
        run(part);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &e : thrown)
        if (e)
            std::rethrow_exception(e);
}

int partsOf(qsizetype count, qsizetype perPart)
{
    return int(std::clamp<qsizetype>(count / std::max<qsizetype>(perPart, 1), 1, workParts()));
}

void runOverItems(qsizetype count, int parts, const std::function<void(int part, qsizetype begin, qsizetype end)> &work)
{
    // 10 items in 4 parts are cut at 0, 2, 5, 7 and 10: each range begins where the last ended.
    runInParts(parts, [&](int part) { work(part, count * part / parts, count * (part + 1) / parts); });
}

} // namespace tovaro
