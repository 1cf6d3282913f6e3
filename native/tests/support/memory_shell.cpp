/*
 * Plays the desktop shell for tests: windows, monitors, tasks, timers and dialogs live in memory,
 * and requests made through the shell interface are logged for a test to read back. One mutex
 * guards this state, and tasks, dialog answers and event handlers are taken out under it and run
 * after its release, so they can call the shell again. Posted tasks and timers wait until a test
 * runs them or advances the clock, which has no link to real time. Window queries answer nothing
 * when the window is missing or set to fail them.
 */
#include "support/memory_shell.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace test {

namespace {

// Clamped before the cast, so a negative size gives 0 and a huge one the 32-bit maximum; 1280 at
// scale 1.5 gives 1920.
std::uint32_t scaled(std::int64_t logical, double scale) {
  double value = std::round(static_cast<double>(logical) * scale);
  return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

// A runaway chain of tasks that keep posting each other would otherwise hang the test run.
constexpr std::size_t task_limit = 100000;

}  // namespace

// Starts with one monitor whose work area covers it whole; a test that needs a panel or a second
// screen replaces the list with set_monitors.
MemoryShell::MemoryShell() {
  shell::Monitor screen;
  screen.name = "screen-1";
  screen.size = {1920, 1080};
  screen.work_size = {1920, 1080};
  monitors_.push_back(screen);
}

// Adds a window without logging a call, at the first monitor's scale and with no frame yet, so
// outer and inner size are equal. An existing window with the same label is replaced and keeps its
// place in the order.
MemoryWindow& MemoryShell::add_window(const std::string& label, lib::WindowConfig config) {
  std::lock_guard lock(mutex_);
  config.label = label;
  MemoryWindow window;
  window.scale = monitors_.empty() ? 1.0 : monitors_.front().scale;
  window.inner_size = {scaled(config.width, window.scale), scaled(config.height, window.scale)};
  window.outer_size = window.inner_size;
  window.visible = config.visible;
  // Moved only after the size and visibility have been read from it.
  window.config = std::move(config);
  // Must come before the insertion below, after which the label would always be found and never be
  // listed.
  if (!windows_.contains(label)) order_.push_back(label);
  windows_[label] = std::move(window);
  return windows_[label];
}

// Throws std::out_of_range for an unknown label. The lock ends with the return, so the caller uses
// the reference without its protection.
MemoryWindow& MemoryShell::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.at(label);
}

const MemoryWindow& MemoryShell::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.at(label);
}

// The first monitor in the list serves as the primary one. Windows already made keep their scale.
void MemoryShell::set_monitors(std::vector<shell::Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

// From then on create_window for this label logs the call and answers false.
void MemoryShell::fail_create(const std::string& label) {
  std::lock_guard lock(mutex_);
  failing_creates_.push_back(label);
}

void MemoryShell::set_window_event_handler(std::function<void(const shell::WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  window_event_ = std::move(handler);
}

void MemoryShell::set_close_request_handler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  close_request_ = std::move(handler);
}

// Keeps at most one window focused. With "main" focused, focusing "doc" reports Unfocused for
// "main" and then Focused for "doc"; focusing the focused window again reports nothing.
void MemoryShell::user_focus(const std::string& label) {
  std::vector<shell::WindowEvent> events;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return;
    for (auto& [other, window] : windows_)
      if (other != label && window.focused) {
        window.focused = false;
        events.push_back({other, shell::WindowEventKind::Unfocused, false});
      }
    auto& window = windows_[label];
    if (!window.focused) {
      window.focused = true;
      events.push_back({label, shell::WindowEventKind::Focused, true});
    }
  }
  // Reported once all flags are set and the lock is released, so a handler sees the final state
  // and may query the shell.
  for (const auto& event : events) report(event);
}

std::vector<ShellCall> MemoryShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Gives copies in the order the calls were made; later calls do not change the result.
std::vector<ShellCall> MemoryShell::calls(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::vector<ShellCall> found;
  for (const auto& call : calls_)
    if (call.kind == kind) found.push_back(call);
  return found;
}

std::vector<std::string> MemoryShell::labels_of(const std::string& kind) const {
  std::vector<std::string> labels;
  // calls takes the lock itself, so it is not held here.
  for (const auto& call : calls(kind)) labels.push_back(call.label);
  return labels;
}

std::vector<ShellCall> MemoryShell::emits_to(const std::string& label) const {
  std::vector<ShellCall> found;
  for (const auto& call : calls("emit"))
    if (call.label == label) found.push_back(call);
  return found;
}

void MemoryShell::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Runs tasks first in, first out until none is left, including those posted by the tasks
// themselves, and answers how many ran.
std::size_t MemoryShell::run_posted() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      // Taken off the queue before it runs, since the task may add to the same queue.
      task = std::move(posted_.front());
      posted_.erase(posted_.begin());
    }
    task();
    // The task after the first 100000 ends the run with an exception.
    if (++ran > task_limit) throw std::runtime_error("posted tasks keep posting more");
  }
}

// Runs what is posted, then each timer due by the end time, with the tasks it posted run before
// the next timer. Example: advancing by 1000 ms runs a 500 ms timer, and also a second 500 ms
// timer armed by the first, since that one is due at exactly 1000.
void MemoryShell::advance(std::chrono::milliseconds by) {
  std::int64_t until;
  {
    std::lock_guard lock(mutex_);
    // The end is fixed before any task runs, so timers armed on the way do not extend it.
    until = now_ms_ + by.count();
  }
  run_posted();
  for (std::size_t ran = 0;; ++ran) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // The earliest due timer goes first; timers due together go in the order they were armed.
      auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
      });
      if (next == timers_.end() || next->due > until) {
        // With no more timers due, the clock still moves to the end of the requested span.
        now_ms_ = until;
        return;
      }
      // The clock stops at each timer's due time, so a delay set inside its task counts from
      // there. The maximum keeps an overdue timer from turning the clock back.
      now_ms_ = std::max(now_ms_, next->due);
      task = std::move(next->task);
      timers_.erase(next);
    }
    task();
    run_posted();
    if (ran > task_limit) throw std::runtime_error("timers keep arming more");
  }
}

std::size_t MemoryShell::pending_posts() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

std::size_t MemoryShell::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

bool MemoryShell::dialog_pending() const {
  std::lock_guard lock(mutex_);
  return !dialogs_.empty();
}

// Answers the dialog that has waited longest; a test that answers when none is open gets an
// exception.
void MemoryShell::answer_dialog(std::vector<std::filesystem::path> paths) {
  std::function<void(std::vector<std::filesystem::path>)> done;
  {
    std::lock_guard lock(mutex_);
    if (dialogs_.empty()) throw std::logic_error("no Open dialog is waiting");
    // Removed before it is called, so the callback may open another dialog.
    done = std::move(dialogs_.front());
    dialogs_.erase(dialogs_.begin());
  }
  done(std::move(paths));
}

std::optional<int> MemoryShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void MemoryShell::set_config_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  config_dir_ = std::move(dir);
}

void MemoryShell::set_interface_font(std::string family) {
  std::lock_guard lock(mutex_);
  interface_font_ = std::move(family);
}

void MemoryShell::set_print_failure(std::optional<std::string> failure) {
  std::lock_guard lock(mutex_);
  print_failure_ = std::move(failure);
}

void MemoryShell::log(ShellCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// The handler is copied out so that it runs without the lock; with no handler set the event is
// dropped.
void MemoryShell::report(const shell::WindowEvent& event) {
  std::function<void(const shell::WindowEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = window_event_;
  }
  if (handler) handler(event);
}

// Takes no lock: the caller must hold it for as long as it uses the pointer.
const MemoryWindow* MemoryShell::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

MemoryWindow* MemoryShell::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

// The lookup for queries: a window with queries_fail set looks missing here, while the setters,
// which use find, still change it. The caller holds the lock.
const MemoryWindow* MemoryShell::readable(const std::string& label) const {
  const auto* window = find(label);
  return window && !window->queries_fail ? window : nullptr;
}

// A monitor name set on the window decides alone. Otherwise the window's centre does: at x = 1800
// with a width of 400 the centre is 2000, on a monitor that starts at 1920.
std::optional<shell::Monitor> MemoryShell::monitor_of(const MemoryWindow& window) const {
  if (!window.monitor.empty()) {
    for (const auto& monitor : monitors_)
      if (monitor.name == window.monitor) return monitor;
    // A name that matches no monitor gives none, without falling back to the position.
    return std::nullopt;
  }
  std::int64_t cx = window.position.x + static_cast<std::int64_t>(window.outer_size.width) / 2;
  std::int64_t cy = window.position.y + static_cast<std::int64_t>(window.outer_size.height) / 2;
  for (const auto& monitor : monitors_)
    if (cx >= monitor.position.x && cx < monitor.position.x + static_cast<std::int64_t>(monitor.size.width) &&
        cy >= monitor.position.y && cy < monitor.position.y + static_cast<std::int64_t>(monitor.size.height))
      return monitor;
  // A centre outside all monitors counts as being on the first one.
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

// Logs the attempt before deciding, so failed creations show up in the calls too. A label already
// in use is refused, whereas add_window would replace the window.
bool MemoryShell::create_window(const lib::WindowConfig& config) {
  {
    std::lock_guard lock(mutex_);
    json scripts = config.init_scripts;
    calls_.push_back({"create", config.label, "", {{"initScripts", scripts}}});
    if (std::find(failing_creates_.begin(), failing_creates_.end(), config.label) != failing_creates_.end())
      return false;
    if (windows_.contains(config.label)) return false;
  }
  // Called after the block above has released the lock, because add_window takes it itself.
  add_window(config.label, config);
  return true;
}

bool MemoryShell::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> MemoryShell::window_labels() const {
  std::lock_guard lock(mutex_);
  return order_;
}

// The call is logged even when the window is missing, as in the setters below, so a test can see
// requests that had no effect. Showing does not focus.
void MemoryShell::show(const std::string& label) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"show", label, "", nullptr});
  if (auto* window = find(label)) window->visible = true;
}

void MemoryShell::focus(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({"focus", label, "", nullptr});
    if (!windows_.contains(label)) return;
  }
  // Takes the same path as a focus by the user, so the same events are reported; the lock is
  // released first because user_focus takes it.
  user_focus(label);
}

void MemoryShell::unminimize(const std::string& label) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"unminimize", label, "", nullptr});
  if (auto* window = find(label)) window->minimized = false;
}

// Only asks: the window stays until destroy is called, and without a handler nothing more happens.
void MemoryShell::request_close(const std::string& label) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({"request_close", label, "", nullptr});
    if (!windows_.contains(label)) return;
    handler = close_request_;
  }
  if (handler) handler(label);
}

// The window leaves both the map and the order before anything is reported, so a handler already
// finds it gone. A focused window reports Unfocused before Destroyed, and no other window gains
// the focus.
void MemoryShell::destroy(const std::string& label) {
  bool was_focused = false;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({"destroy", label, "", nullptr});
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // Read before the erase, which ends the window's life.
    was_focused = it->second.focused;
    windows_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
  }
  if (was_focused) report({label, shell::WindowEventKind::Unfocused, false});
  report({label, shell::WindowEventKind::Destroyed, false});
}

// Turns the logical size into a physical one and adds the frame: 800×600 at scale 2 with a frame
// of 10×40 gives an inner size of 1600×1200 and an outer one of 1610×1240. No resize event is
// reported.
void MemoryShell::set_content_size(const std::string& label, shell::Size logical) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set_content_size", label, "", {{"width", logical.width}, {"height", logical.height}}});
  if (auto* window = find(label)) {
    window->inner_size = {scaled(logical.width, window->scale), scaled(logical.height, window->scale)};
    window->outer_size = {window->inner_size.width + window->frame.width,
                          window->inner_size.height + window->frame.height};
  }
}

// Stores the position without reporting a move, so a test that needs the event has to trigger its
// handling itself.
void MemoryShell::set_outer_position(const std::string& label, shell::Position physical) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set_outer_position", label, "", {{"x", physical.x}, {"y", physical.y}}});
  if (auto* window = find(label)) window->position = physical;
}

// The reverse of set_content_size: the size is physical already and the frame is taken off to get
// the inner size.
void MemoryShell::set_outer_size(const std::string& label, shell::Size physical) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set_outer_size", label, "", {{"width", physical.width}, {"height", physical.height}}});
  if (auto* window = find(label)) {
    window->outer_size = physical;
    // The minimum stops the unsigned subtraction at 0 when the frame is larger than the whole
    // window.
    window->inner_size = {physical.width - std::min(physical.width, window->frame.width),
                          physical.height - std::min(physical.height, window->frame.height)};
  }
}

// Changes the flag alone; size and position stay as they were.
void MemoryShell::set_maximized(const std::string& label, bool maximized) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set_maximized", label, "", maximized});
  if (auto* window = find(label)) window->maximized = maximized;
}

void MemoryShell::set_fullscreen(const std::string& label, bool fullscreen) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set_fullscreen", label, "", fullscreen});
  if (auto* window = find(label)) window->fullscreen = fullscreen;
}

// Nothing for a missing window or one whose queries fail, which lets a test drive the caller's
// fallback; the window queries below follow the same rule.
std::optional<double> MemoryShell::scale_factor(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->scale;
  return std::nullopt;
}

std::optional<shell::Position> MemoryShell::outer_position(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->position;
  return std::nullopt;
}

std::optional<shell::Size> MemoryShell::outer_size(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->outer_size;
  return std::nullopt;
}

std::optional<shell::Size> MemoryShell::inner_size(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->inner_size;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_fullscreen(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->fullscreen;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_maximized(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->maximized;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_minimized(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->minimized;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_visible(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->visible;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_focused(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->focused;
  return std::nullopt;
}

std::optional<bool> MemoryShell::is_responsive(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->responsive;
  return std::nullopt;
}

// Can be empty even for a readable window, when its named monitor is not listed or there are no
// monitors.
std::optional<shell::Monitor> MemoryShell::current_monitor(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return monitor_of(*window);
  return std::nullopt;
}

std::optional<shell::Monitor> MemoryShell::primary_monitor() const {
  std::lock_guard lock(mutex_);
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

std::vector<shell::Monitor> MemoryShell::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<std::string> MemoryShell::theme(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (const auto* window = readable(label)) return window->theme;
  return std::nullopt;
}

// Only recorded, payload included; emits_to reads it back by label. log takes the lock, so it is
// not taken here.
void MemoryShell::emit(const std::string& label, const std::string& event, const json& payload) {
  log({"emit", label, event, payload});
}

// Never runs the task at once, even when called from another task; it waits for run_posted or
// advance.
void MemoryShell::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

// Due time is reckoned from the test clock, and the running number settles the order of timers due
// together.
void MemoryShell::after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  timers_.push_back({now_ms_ + delay.count(), timer_order_++, std::move(task)});
}

// Does not end the process. The first code is kept, while later calls are still logged.
void MemoryShell::exit(int code) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"exit", "", "", code});
  if (!exit_code_) exit_code_ = code;
}

std::filesystem::path MemoryShell::config_dir() const {
  std::lock_guard lock(mutex_);
  return config_dir_;
}

// Answers done before returning, with the failure set by set_print_failure or with nothing.
void MemoryShell::print(const std::string& label, std::function<void(std::optional<std::string>)> done) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"print", label, "", nullptr});
  done(print_failure_);
}

std::string MemoryShell::interface_font() const {
  std::lock_guard lock(mutex_);
  return interface_font_;
}

// Returns at once; done is kept until the test calls answer_dialog, and several dialogs can wait
// in line.
void MemoryShell::open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"open_dialog", "", "", json{{"name", filter.name}, {"extensions", filter.extensions}}});
  dialogs_.push_back(std::move(done));
}

// Only logged, so a test can check the address without anything being opened.
void MemoryShell::open_uri(const std::string& uri) {
  log({"open_uri", "", "", uri});
}

}  // namespace test
