#pragma once
// An in-memory double of the shell for unit tests: windows are plain records that tests set up
// and read back, every request is logged, and posted tasks and timers run only when the test
// asks. Window events (focus, destruction) reach the handler the test installs, synchronously.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace test {

using nlohmann::json;

/// One window of the double. Positions and sizes are physical pixels.
struct MemoryWindow {
  lib::WindowConfig config;
  shell::Position position;
  shell::Size outer_size;
  shell::Size inner_size;
  /// What the outer frame adds to the content area (title bar and borders).
  shell::Size frame{0, 0};
  double scale = 1.0;
  /// The name of the window's monitor; empty: the monitor that holds the window's centre.
  std::string monitor;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  /// The page still responds; false for a hung page.
  bool responsive = true;
  std::string theme = "light";
  /// Every query about this window answers none, as for a window the system cannot read.
  bool queries_fail = false;
};

/// One request the host made of the shell.
struct ShellCall {
  /// "create", "show", "focus", "unminimize", "request_close", "destroy", "set_content_size",
  /// "set_outer_position", "set_outer_size", "set_maximized", "set_fullscreen", "emit", "exit",
  /// "print", "open_dialog", "open_uri".
  std::string kind;
  std::string label;
  /// The event name, for "emit".
  std::string event;
  /// The event's payload, or the request's values ({"width","height"}, {"x","y"}, a flag, the
  /// exit code, the address).
  json payload;
};

class MemoryShell final : public shell::Shell {
 public:
  MemoryShell();

  // Set-up and inspection by tests.

  /// Adds a window as if the shell had built it (no "create" is logged); answers it for changes.
  MemoryWindow& add_window(const std::string& label, lib::WindowConfig config = {});
  /// The window of a label; throws std::out_of_range when there is none.
  MemoryWindow& window(const std::string& label);
  const MemoryWindow& window(const std::string& label) const;
  /// Replaces the monitors; the first is the primary one.
  void set_monitors(std::vector<shell::Monitor> monitors);
  /// Labels for which `create_window` fails.
  void fail_create(const std::string& label);
  /// Receives Focused, Unfocused and Destroyed events as the real shell reports them.
  void set_window_event_handler(std::function<void(const shell::WindowEvent&)> handler);
  /// What a window's page does when asked to close (after the request is logged); by default
  /// nothing, like a page that never answers.
  void set_close_request_handler(std::function<void(const std::string& label)> handler);
  /// The user focusing a window: it gains the focus, the others lose it, events are reported.
  void user_focus(const std::string& label);

  /// Every request so far, in order.
  std::vector<ShellCall> calls() const;
  /// The requests of one kind, in order.
  std::vector<ShellCall> calls(const std::string& kind) const;
  /// The labels of the requests of one kind, in order.
  std::vector<std::string> labels_of(const std::string& kind) const;
  /// The events emitted to one window, in order.
  std::vector<ShellCall> emits_to(const std::string& label) const;
  void clear_calls();

  /// Runs posted tasks, and the tasks they post, until none is left; answers how many ran.
  std::size_t run_posted();
  /// Moves the clock on and runs every timer that falls due, in order of due time, each
  /// followed by the tasks it posted.
  void advance(std::chrono::milliseconds by);
  std::size_t pending_posts() const;
  std::size_t pending_timers() const;

  /// Whether an Open dialog is waiting for its answer.
  bool dialog_pending() const;
  /// The user's choice in the waiting Open dialog (empty: cancelled); runs its callback.
  void answer_dialog(std::vector<std::filesystem::path> paths);

  std::optional<int> exit_code() const;
  void set_config_dir(std::filesystem::path dir);
  void set_interface_font(std::string family);
  /// The failure text `print` answers; none: printing succeeds.
  void set_print_failure(std::optional<std::string> failure);

  // The shell.
  bool create_window(const lib::WindowConfig& config) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  void show(const std::string& label) override;
  void focus(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void request_close(const std::string& label) override;
  void destroy(const std::string& label) override;
  void set_content_size(const std::string& label, shell::Size logical) override;
  void set_outer_position(const std::string& label, shell::Position physical) override;
  void set_outer_size(const std::string& label, shell::Size physical) override;
  void set_maximized(const std::string& label, bool maximized) override;
  void set_fullscreen(const std::string& label, bool fullscreen) override;
  std::optional<double> scale_factor(const std::string& label) const override;
  std::optional<shell::Position> outer_position(const std::string& label) const override;
  std::optional<shell::Size> outer_size(const std::string& label) const override;
  std::optional<shell::Size> inner_size(const std::string& label) const override;
  std::optional<bool> is_fullscreen(const std::string& label) const override;
  std::optional<bool> is_maximized(const std::string& label) const override;
  std::optional<bool> is_minimized(const std::string& label) const override;
  std::optional<bool> is_visible(const std::string& label) const override;
  std::optional<bool> is_focused(const std::string& label) const override;
  std::optional<bool> is_responsive(const std::string& label) const override;
  std::optional<shell::Monitor> current_monitor(const std::string& label) const override;
  std::optional<shell::Monitor> primary_monitor() const override;
  std::vector<shell::Monitor> monitors() const override;
  std::optional<std::string> theme(const std::string& label) const override;
  void emit(const std::string& label, const std::string& event, const json& payload) override;
  void post(std::function<void()> task) override;
  void after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void exit(int code) override;
  std::filesystem::path config_dir() const override;
  void print(const std::string& label, std::function<void(std::optional<std::string>)> done) override;
  std::string interface_font() const override;
  void open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) override;
  void open_uri(const std::string& uri) override;

 private:
  struct Timer {
    std::int64_t due;
    std::uint64_t order;
    std::function<void()> task;
  };

  void log(ShellCall call);
  void report(const shell::WindowEvent& event);
  const MemoryWindow* find(const std::string& label) const;
  MemoryWindow* find(const std::string& label);
  const MemoryWindow* readable(const std::string& label) const;
  std::optional<shell::Monitor> monitor_of(const MemoryWindow& window) const;

  mutable std::recursive_mutex mutex_;
  std::map<std::string, MemoryWindow> windows_;
  std::vector<std::string> order_;  // labels in the order of creation
  std::vector<shell::Monitor> monitors_;
  std::vector<std::string> failing_creates_;
  std::vector<ShellCall> calls_;
  std::vector<std::function<void()>> posted_;
  std::vector<Timer> timers_;
  std::int64_t now_ms_ = 0;
  std::uint64_t timer_order_ = 0;
  std::function<void(const shell::WindowEvent&)> window_event_;
  std::function<void(const std::string&)> close_request_;
  std::vector<std::function<void(std::vector<std::filesystem::path>)>> dialogs_;
  std::optional<int> exit_code_;
  std::filesystem::path config_dir_ = "/nonexistent/scrivelle-memory-shell";
  std::string interface_font_ = "Cantarell";
  std::optional<std::string> print_failure_;
};

}  // namespace test
