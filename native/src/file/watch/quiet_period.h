#pragma once
// Turning a burst of file changes into one report.

#include <chrono>
#include <optional>

namespace file::watch {

/// Waits for a burst of changes to end: every change restarts the wait, and one report falls due
/// once `period` has passed without a change. A program that writes, flushes and renames a file
/// thus gives one report, `period` after its last change. Pure: the caller says what time it is.
class QuietPeriod {
 public:
  using Clock = std::chrono::steady_clock;

  explicit QuietPeriod(Clock::duration period) : period_(period) {}

  /// A change at `now`: the report is due `period` later, unless another change comes first.
  void change(Clock::time_point now) { due_ = now + period_; }

  /// When the report falls due; none while no change is waiting to be reported.
  std::optional<Clock::time_point> due() const { return due_; }

  /// Whether the report is due at `now`. When it is, the burst is over: the report is taken, and
  /// the next change starts a new burst.
  bool take_due(Clock::time_point now) {
    if (!due_ || now < *due_) return false;
    due_.reset();
    return true;
  }

 private:
  Clock::duration period_;
  std::optional<Clock::time_point> due_;
};

}  // namespace file::watch
