#pragma once
// What the host's logic needs of the web-view application shell. The GTK implementation lives
// in shell/gtk; tests use an in-memory double. Every call is made on the main thread, except
// `post`, which any thread may call.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_context.h"
#include "bridge/call.h"

namespace shell {

using nlohmann::json;

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

/// Where a window goes: its content size and its outer frame's position, in physical pixels.
struct Placement {
  Size content;
  Position outer;
  bool operator==(const Placement&) const = default;
};

/// A monitor in physical pixels, with its scale factor.
struct Monitor {
  std::string name;
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

/// Window events the shell reports to the host's window-event handler.
enum class WindowEventKind { Moved, Resized, Focused, Unfocused, CloseRequested, Destroyed, ScaleChanged, ThemeChanged };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
  bool focused = false;  // for Focused/Unfocused
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Windows, by label.
  /// Builds a window and its web view from a window configuration; false when it cannot.
  virtual bool create_window(const lib::WindowConfig& config) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual void show(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  /// Asks the window's interface to close (it may save, ask or refuse).
  virtual void request_close(const std::string& label) = 0;
  virtual void destroy(const std::string& label) = 0;
  /// Content size in logical pixels.
  virtual void set_content_size(const std::string& label, Size logical) = 0;
  /// Outer position in physical pixels.
  virtual void set_outer_position(const std::string& label, Position physical) = 0;
  /// Outer size in physical pixels.
  virtual void set_outer_size(const std::string& label, Size physical) = 0;
  virtual void set_maximized(const std::string& label, bool maximized) = 0;
  virtual void set_fullscreen(const std::string& label, bool fullscreen) = 0;

  // Queries; none when the window is gone.
  virtual std::optional<double> scale_factor(const std::string& label) const = 0;
  virtual std::optional<Position> outer_position(const std::string& label) const = 0;
  virtual std::optional<Size> outer_size(const std::string& label) const = 0;
  virtual std::optional<Size> inner_size(const std::string& label) const = 0;
  virtual std::optional<bool> is_fullscreen(const std::string& label) const = 0;
  virtual std::optional<bool> is_maximized(const std::string& label) const = 0;
  virtual std::optional<bool> is_minimized(const std::string& label) const = 0;
  virtual std::optional<bool> is_visible(const std::string& label) const = 0;
  virtual std::optional<bool> is_focused(const std::string& label) const = 0;
  /// Whether the window's page still responds (it is not hung).
  virtual std::optional<bool> is_responsive(const std::string& label) const = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  /// "light" or "dark".
  virtual std::optional<std::string> theme(const std::string& label) const = 0;

  /// Sends an event to the interface of one window; ignored when the window is gone.
  virtual void emit(const std::string& label, const std::string& event, const json& payload) = 0;

  /// Runs a function on the main thread; safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  /// Runs a function on the main thread after a delay.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  /// Ends the event loop with an exit code.
  virtual void exit(int code) = 0;

  /// The per-user configuration folder.
  virtual std::filesystem::path config_dir() const = 0;

  /// Prints the page a window shows, without a modal loop: `done` hears the failure's text, or
  /// none when it printed or the user cancelled, on the main thread.
  virtual void print(const std::string& label, std::function<void(std::optional<std::string>)> done) = 0;

  /// The interface font the desktop reports (family name only).
  virtual std::string interface_font() const = 0;

  // Window appearance; a shell without a window system keeps these as no-ops.
  /// Sets the window theme, dark or light, or follows the desktop when none; the failure's text.
  virtual std::optional<std::string> set_theme(const std::string& label, std::optional<bool> dark) { return std::nullopt; }
  /// Paints the window and then its web view in an opaque colour.
  virtual void set_background(const std::string& label, int red, int green, int blue) {}
  /// Tells this window, until it is destroyed, each change of the desktop's accent colour as
  /// the event `accent`.
  virtual void install_accent_listener(const std::string& label) {}
  /// The desktop's accent colour as "#rrggbb", none when it has none; safe from any thread.
  virtual std::optional<std::string> system_accent() const { return std::nullopt; }
  /// A file-type filter of a dialog: its shown name and its extensions.
  struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
  };
  /// The host's own Open dialog (several files at once) with one filter; `done` gets the chosen
  /// paths, empty when cancelled. Called back on the main thread.
  virtual void open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) = 0;
  /// Opens an address with the desktop's default handler (an argument list, never a shell).
  virtual void open_uri(const std::string& uri) = 0;
};

/// The user's home folder: `$HOME`, else the one the password database gives the user; empty
/// when neither names one.
std::filesystem::path home_folder();

/// The per-user configuration folder: `$XDG_CONFIG_HOME`, else `~/.config`, joined with the
/// identifier.
std::filesystem::path config_dir_for(const std::string& identifier);

}  // namespace shell

namespace shell {

/// What the shell calls back into the host with, all on the main thread.
struct Handlers {
  /// Every command call from a page of the application's own origin; must reply exactly once.
  std::function<void(bridge::Call, bridge::Responder)> command;
  /// Moves, resizes, focus changes, close requests and destruction of windows.
  std::function<void(const WindowEvent&)> window_event;
  /// Once, when the loop is ready and the windows of the configuration exist.
  std::function<void()> ready;
  /// Once, when the event loop has ended, before the process exits.
  std::function<void()> exit;
  /// A later start's arguments and working folder, handed over by the running instance.
  std::function<void(std::vector<std::string> arguments, std::string folder)> second_start;
  /// Opens a new empty document window, for a WebDriver session's "new window".
  std::function<void()> new_window;
  /// Looks up a text of the host's word tables (the shell's own questions).
  std::function<std::string(const std::string& key, const json& params)> translate;
};

}  // namespace shell
