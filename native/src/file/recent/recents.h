#pragma once
// The host's copy of the recent-files list for the length of a run: later windows take it from
// here, a change in one window reaches the others as `recent`, and the Open Recent submenu
// shows it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/records.h"

namespace lib {
struct App;
}

namespace file::recent {

/// The process-wide list behind one lock: nothing until a window first sends one.
class Recents {
 public:
  std::optional<std::vector<bridge::Recent>> list() const;
  void store(std::vector<bridge::Recent> files);

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<bridge::Recent>> files_;
};

/// `recent_files`: the list last stored, or none before the first `set_recent` of the run.
std::optional<std::vector<bridge::Recent>> recent_files(lib::App& app);

/// `set_recent`: stores the list, rebuilds Open Recent and tells the other document windows
/// (every one when `caller` is none: the list was cleared from the menu).
void set_recent(lib::App& app, const std::optional<std::string>& caller, std::vector<bridge::Recent> files);

/// The path of entry `index`, none without a list or past its end.
std::optional<std::string> recent_path(lib::App& app, std::size_t index);

/// "Clear Menu": the empty list, to every document window.
void clear_recent(lib::App& app);

}  // namespace file::recent
