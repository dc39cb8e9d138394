#pragma once

#include <QString>

#include <functional>

namespace tovaro {

class AppContext;

// How long work may take before its busy notice shows.
inline constexpr int StartUpNoticeMilliseconds = 50; // at start, when the user waits for the first window
inline constexpr int BusyNoticeMilliseconds = 500;

// Runs work on a worker thread while the windows go on painting (see
// runOnWorkerThread), and shows the busy notice with firstLine once it has
// taken noticeAfterMilliseconds. The notice closes when work ends, also when
// it throws.
void runWithBusyNotice(const AppContext &context, const QString &firstLine, int noticeAfterMilliseconds,
                       const std::function<void()> &work);

} // namespace tovaro
