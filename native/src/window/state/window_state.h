#pragma once
// The placement of the window "main" across runs: `.window-state.json` in the configuration
// folder, restored when the window is made, saved half a second after it stops moving, and the
// first-run placement when no file exists yet.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tasks.h"
#include "shell/shell.h"

namespace window::state {

/// One window's saved state, in physical pixels; fields in the order the file keeps them.
struct Record {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const Record&) const = default;
};

inline constexpr std::string_view file_name = ".window-state.json";

/// Only "main" is tracked.
bool window_state_filter(std::string_view label);

/// Records by label; an unreadable or unparsable text holds none.
std::map<std::string, Record> parse_records(std::string_view text);
/// The whole file, indented by two spaces.
std::string format_records(const std::map<std::string, Record>& records);

/// Whether a rectangle overlaps one of the monitors.
bool overlaps_a_monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                        const std::vector<shell::Monitor>& monitors);

/// What the first run gives "main": 1728×1080 logical pixels at the monitor's scale, cut to its
/// work area and centred in it.
shell::Placement first_run_placement(const shell::Monitor& monitor, shell::Size outer, shell::Size inner);

/// Window-state persistence of "main": reads the file once, restores, keeps the record current
/// and writes the file through a temporary file and a rename.
class Persistence {
 public:
  explicit Persistence(std::filesystem::path folder);

  /// Reads the file; called once at start.
  void load();
  /// Whether the file existed at start (readable or not).
  bool file_existed() const;
  /// Restores a tracked window that has just been made.
  void restore(shell::Shell& shell, const std::string& label);
  /// Keeps the in-memory record current on a move or a resize.
  void moved(shell::Shell& shell, const std::string& label);
  void resized(shell::Shell& shell, const std::string& label);
  /// Refreshes the record of a tracked window that is asked to close, so that the save at exit,
  /// made when the window is gone, still knows its last state.
  void close_requested(shell::Shell& shell, const std::string& label);
  /// Refreshes the records of the tracked windows that exist, then writes the whole file through
  /// the safe writer, now (at exit); false, said on standard error, when the file could not be
  /// written.
  bool save(shell::Shell& shell);
  /// The same, with the records refreshed here on the main thread and the file written on a
  /// worker, so a slow disk never holds up a move of the window. Writes keep their order.
  void save_in_background(shell::Shell& shell, lib::TaskPool& tasks);

  std::optional<Record> record(const std::string& label) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  void refresh(shell::Shell& shell, const std::string& label, Record& record);
  /// Refreshes the records and answers the file's text.
  std::string refreshed(shell::Shell& shell);
  /// Writes the text unless a newer write has been made; false when it failed.
  bool write(const std::string& text, std::uint64_t generation);

  std::filesystem::path folder_;
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::map<std::string, Record> records_;
  bool file_existed_ = false;
  std::mutex write_mutex_;
  std::atomic<std::uint64_t> generation_{0};
  std::uint64_t written_ = 0;
};

/// The save half a second after the last move or resize of "main": each event restarts the wait.
class PlacementDebounce {
 public:
  /// Counts a move or resize of `label`; for "main", saves through `save` once 0.5 s pass without
  /// another one. The wait is a main-loop timer, so nothing but the loop touches the window.
  void on_window_moved(shell::Shell& shell, const std::string& label, std::function<void()> save);
  std::uint64_t count() const { return count_.load(); }

 private:
  std::atomic<std::uint64_t> count_{0};
};

/// Gives "main" its first-run size and position when no state file exists; every failed query
/// leaves the window as it was. True when it placed the window.
bool place_main_window_first_run(shell::Shell& shell, const std::filesystem::path& config_folder,
                                 const std::string& label = "main");

/// The first-run size and position, whatever files exist; true when it placed the window.
bool place_first_run(shell::Shell& shell, const std::string& label);

/// Whether the shell knows the window manager's frame of a window: before the window is mapped
/// and framed, its outer size is its content size.
bool frame_is_known(const shell::Shell& shell, const std::string& label);

}  // namespace window::state
