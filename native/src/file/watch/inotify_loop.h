#pragma once
// The wait of a file watcher's thread: inotify events in bursts, reported once a quiet period
// has passed, until the watcher is stopped.

#include <sys/inotify.h>

#include <chrono>
#include <functional>

namespace file::watch {

/// Waits on `notify_fd` until `stop_fd` becomes readable (or the descriptor fails). Each event
/// goes to `on_event`, which answers whether it counts as a change (an `IN_Q_OVERFLOW` event
/// means events were lost); `on_due` runs once `period` has passed without a further change.
/// A stop drops what was collected and not yet reported. Errors of the callbacks propagate.
void run_inotify_loop(int notify_fd, int stop_fd, std::chrono::milliseconds period,
                      const std::function<bool(const struct inotify_event&)>& on_event,
                      const std::function<void()>& on_due);

}  // namespace file::watch
