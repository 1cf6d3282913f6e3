/*
 * Sleeps in poll without a time-out while nothing is pending, and for the rest of the quiet period
 * once a change counted. Both callbacks run on the calling thread.
 */
#include "file/watch/inotify_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file/watch/quiet_period.h"

namespace file::watch {

void run_inotify_loop(int notify_fd, int stop_fd, std::chrono::milliseconds period,
                      const std::function<bool(const struct inotify_event&)>& on_event,
                      const std::function<void()>& on_due) {
  using Clock = QuietPeriod::Clock;
  QuietPeriod quiet(period);
  // Large enough for many events at once; each holds a name of at most NAME_MAX bytes.
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    int timeout = -1;
    if (auto due = quiet.due()) {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and spin until the report is due.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
      timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
    }
    struct pollfd waits[2] = {{notify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = ::poll(waits, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (waits[1].revents) return;
    if (ready > 0 && (waits[0].revents & POLLIN)) {
      // Drains the queue until a read yields nothing; this relies on a non-blocking descriptor, or
      // the read would hang and a stop go unnoticed.
      for (;;) {
        ssize_t got = ::read(notify_fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
          // The name's length varies, so each event's own length gives the next one's start.
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
          if (on_event(*event)) quiet.change(Clock::now());
        }
      }
    } else if (ready > 0 && (waits[0].revents & (POLLERR | POLLHUP))) {
      return;
    }
    if (quiet.take_due(Clock::now())) on_due();
  }
}

}  // namespace file::watch
