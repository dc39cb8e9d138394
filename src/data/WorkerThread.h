#pragma once

#include <functional>

namespace tovaro {

// Runs work on a thread of its own and returns once it has ended, throwing
// what it threw. Meanwhile this thread's event loop runs without user input:
// windows repaint and timers fire, but nothing the user does reaches the
// data that work holds. When work is still running after
// slowAfterMilliseconds, whenSlow is called on this thread, once.
// work touches no window, and nothing uses what it works on until it ends.
void runOnWorkerThread(const std::function<void()> &work, int slowAfterMilliseconds = -1,
                       const std::function<void()> &whenSlow = {});

} // namespace tovaro
