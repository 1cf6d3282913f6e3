#pragma once
// The registry of document windows: which windows exist, which document each shows, whether a
// window is still empty and may take a document opened elsewhere, the watchers of its file and
// pictures, the focused window, where the next new window goes, and whether the program is
// quitting or relaunching.
//
// Every operation runs on the main thread unless its comment says otherwise. The registry's
// lock is never held while a window is queried or told something, while an event is emitted or
// while a window is created: each operation collects what it needs, releases the lock and then
// acts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/records.h"

namespace lib {
struct App;
}

namespace window::documents {

using nlohmann::json;

/// A window's placement in physical pixels; kept in memory only.
struct WindowPlacement {
  std::int32_t outer_x = 0;
  std::int32_t outer_y = 0;
  std::uint32_t outer_width = 0;
  std::uint32_t outer_height = 0;
  std::uint32_t inner_width = 0;
  std::uint32_t inner_height = 0;
  bool operator==(const WindowPlacement&) const = default;
};

/// A running watch of a document file or of a window's pictures. Destroying it stops the watch
/// and ends its thread.
class Watcher {
 public:
  virtual ~Watcher() = default;
  /// Whether what it watches is still there: a folder deleted or moved away takes its watch
  /// with it, and a folder made again under the same name is another folder.
  virtual bool is_watching() const { return true; }
};

/// One document window of the registry.
struct DocumentEntry {
  /// The document file the window shows; compared with other paths as exact strings.
  std::optional<std::string> path;
  /// The path the window's interface is still to fetch with `take_opened_file`.
  std::optional<std::string> opened_file;
  /// The window holds no file and no edits, so it takes a document opened into it.
  bool untouched = true;
  /// Its interface has asked `take_opened_file`; paths now reach it as `open-file`.
  bool asked = false;
  /// It shows a screenshot scenario and its interface has not asked `take_opened_file` since.
  bool scenario = false;
  /// Windows to close once this one has been shown.
  std::vector<std::string> close_after_shown;
  /// Its normal placement while note mode has shrunk it.
  std::optional<WindowPlacement> placement;
  std::unique_ptr<Watcher> document_watcher;
  std::unique_ptr<Watcher> image_watcher;

  /// A new entry for a window made for a path, or for none.
  static DocumentEntry for_path(std::optional<std::string> path);
};

/// The registry's values, reached only through `Documents::locked`.
struct DocumentsState {
  std::optional<std::string> focused = "main";
  std::map<std::string, DocumentEntry> windows;
  std::uint32_t next_number = 1;
  std::optional<WindowPlacement> last_placement;
  bool quitting = false;
  bool relaunching = false;
  /// While quitting: the windows asked to close in this round, the one whose answer is awaited
  /// now, and the round's number (so a timer of an earlier round does nothing).
  std::set<std::string> close_requested;
  std::optional<std::string> awaiting_close;
  std::uint64_t quit_round = 0;
};

/// A logical size (a screenshot scenario's window size).
struct LogicalSize {
  double width = 0;
  double height = 0;
};

/// What other modules contribute to document windows. Each hook is optional; a missing one does
/// nothing (or, for the starters and readers, starts or reads nothing). The watcher starters run
/// under the registry's lock and must not use the registry.
struct Hooks {
  /// Starts watching a window's document file; none when it cannot.
  std::function<std::unique_ptr<Watcher>(lib::App&, const std::string& label, const std::string& path)>
      watch_document_file;
  /// Starts watching a window's linked pictures; none when it cannot.
  std::function<std::unique_ptr<Watcher>(lib::App&, const std::string& label,
                                         const std::vector<std::string>& paths)>
      watch_image_files;
  /// Removes a window's menu bar, keeping the menu reachable from the keyboard.
  std::function<void(lib::App&, const std::string& label)> hide_menu_bar;
  /// Starts a window's notification of changes of the system accent colour.
  std::function<void(lib::App&, const std::string& label)> install_accent_listener;
  /// Colours a window's caption, dark or light.
  std::function<void(lib::App&, const std::string& label, bool dark)> set_caption_theme;
  /// Sizes a new scenario window and colours its caption for the scenario.
  std::function<void(lib::App&, const std::string& label, const json& scenario)> apply_window_theme;
  /// A scenario's window size in logical pixels; none when it cannot be computed.
  std::function<std::optional<LogicalSize>(const json& scenario)> scenario_window_size;
  /// Reads and removes the note-mode frame file in a folder; none when there is no such frame.
  std::function<std::optional<bridge::Frame>(const std::filesystem::path& folder)> read_note_mode_frame;
  /// Shows a focused window's logical size ("1440 × 900") in the screenshot menu.
  std::function<void(lib::App&, const std::string& text)> set_window_size_text;
};

/// The process-wide registry of document windows behind one lock. Its initial value describes
/// the window "main" that the configuration creates at start.
class Documents {
 public:
  Documents();
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  /// Runs `f` on the state under the lock and answers its result. `f` must not call the shell.
  template <typename F>
  decltype(auto) locked(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

  /// Set once at start-up, before any window exists.
  void set_hooks(Hooks hooks);
  Hooks hooks() const;

 private:
  mutable std::mutex mutex_;
  DocumentsState state_;
  Hooks hooks_;
};

/// How long a quit waits for a window's page to answer a close request before it asks the next
/// window. A live page answers at once, by destroying its window or by putting up its question;
/// a page that stays silent this long has hung, and must not keep the others open. The silent
/// window itself is never destroyed unasked: it stays open and may still answer.
inline constexpr std::chrono::milliseconds close_answer_timeout{5000};

/// The registry of the application; ends the program when none was registered.
Documents& documents_state(lib::App& app);

// Commands of the interface; `label` is the calling window.

/// Makes a new empty document window.
void open_window(lib::App& app);
/// Opens each path in order into or beside the calling window.
void open_paths(lib::App& app, const std::string& label, const std::vector<std::string>& paths);
/// Shows the calling window, then `after_window_shown`.
void show_window(lib::App& app, const std::string& label);
/// Hands out the calling window's opening path once; none afterwards (and for unknown windows).
std::optional<std::string> take_opened_file(lib::App& app, const std::string& label);
/// Records what the calling window shows and (re)starts its document watcher.
void set_document(lib::App& app, const std::string& label, std::optional<std::string> path, bool untouched);
/// Replaces the calling window's picture watcher; may run on a worker thread.
void watch_images(lib::App& app, const std::string& label, const std::vector<std::string>& paths);
/// Sends `setting` with [key, value] to every other document window.
void share_setting(lib::App& app, const std::string& label, const std::string& key, const json& value);
/// Destroys the calling window, unasked, when the registry holds at least two windows.
void close_spare(lib::App& app, const std::string& label);
/// A window refused to close: the quit (or relaunch) stops.
void close_cancelled(lib::App& app);
/// Closes the document windows one after another, then ends the program.
void quit_app(lib::App& app);
/// As `quit_app`, and the program starts again after the exit.
void relaunch_app(lib::App& app);

// Host operations.

/// Registers a new document window and posts the building of it to the main loop; returns at
/// once. A scenario window covers the earlier scenario windows and closes them once shown.
void open_document_window(lib::App& app, std::optional<std::string> path, std::optional<json> scenario);
/// Brings forward the window that shows `path`; else gives it to the calling (or focused) window
/// when that is untouched; else opens a new window for it.
void open_document_path(lib::App& app, const std::string& path, std::optional<std::string> calling_label);
/// The label of the focused document window when that window exists.
std::optional<std::string> focused_document_window(lib::App& app);
/// Every registered label except `label`.
std::vector<std::string> other_document_labels(lib::App& app, const std::string& label);
/// Un-minimises a window and, when it is visible, focuses it.
void bring_window_forward(lib::App& app, const std::string& label);
/// Closes the scenario windows listed for a window that has just been shown.
void after_window_shown(lib::App& app, const std::string& label);
/// Focus gained: a registered window becomes `focused`.
void remember_focused_window(lib::App& app, const std::string& label);
/// Close requested: the window's readable placement becomes `last_placement`.
void remember_closed_placement(lib::App& app, const std::string& label);
/// Destroyed: the entry goes with its watchers; while quitting, the next window is asked.
void forget_document_window(lib::App& app, const std::string& label);
/// A registered window's placement: note mode's stored one, else its frame when it is neither
/// full screen, maximised nor minimised; none on any failed query.
std::optional<WindowPlacement> read_window_placement(lib::App& app, const std::string& label);
/// The window's outer position, outer size and content size; none on any failed query.
std::optional<WindowPlacement> window_outer_frame(lib::App& app, const std::string& label);
/// Sets or clears the normal placement that note mode keeps for a window.
void store_window_frame(lib::App& app, const std::string& label, std::optional<WindowPlacement> placement);
/// Asks the next document window to close, or ends the program when none is left.
void close_next_window(lib::App& app);
/// Menu "quit".
void quit_from_menu(lib::App& app);
bool is_relaunching(lib::App& app);
/// Menu "open" while no document window exists: the host's Open dialog; each chosen file opens.
void open_documents_dialog(lib::App& app);
/// Shows the focused window's logical size in the screenshot menu.
void sync_window_menu_state(lib::App& app, const std::string& label);

/// A file-system path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace window::documents
