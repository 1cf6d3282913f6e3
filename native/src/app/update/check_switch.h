#pragma once
// The interface's update-check switch and the update service's mark that its initial wait has
// ended: the two values that `set_update_check` and the update service's thread share.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace lib {
struct App;
}

namespace app::update {

/// Unset from the start of the process until the interface first sets it, then off or on.
enum class Switch : std::uint8_t { Unset, Off, On };

/// What switching the check on or off starts: an immediate release check, with whether its
/// new-version notice counts as asked, or nothing (none). Switching off never checks, switching on
/// while on does nothing more, and a first switching on before the service's initial wait has
/// ended leaves the first check to the service.
std::optional<bool> immediate_check(Switch previous, bool is_on, bool initial_wait_ended);

/// The process-wide switch; every member is safe from any thread.
class CheckSwitch {
 public:
  /// Stores the new state and answers the previous one, in one atomic exchange, so that two
  /// racing callers each see a different previous state.
  Switch exchange(bool is_on) { return state_.exchange(is_on ? Switch::On : Switch::Off); }
  Switch current() const { return state_.load(); }

  /// Called by the update service when its initial wait has ended.
  void end_initial_wait() { waited_.store(true); }
  bool has_initial_wait_ended() const { return waited_.load(); }

  /// The immediate release check, run as a task with the asked flag. The update service installs
  /// it before the event loop starts; until then it does nothing.
  std::function<void(lib::App&, bool is_asked)> release_check = [](lib::App&, bool) {};

 private:
  std::atomic<Switch> state_{Switch::Unset};
  std::atomic<bool> waited_{false};
};

}  // namespace app::update
