/*
 * Builds a registered document window, places it and gives it its finishing touches.
 * new_window_task creates the window hidden, so that its placement is settled before it can be
 * seen, and then hands it to finish_window, which applies the optional hooks and arms a timer that
 * shows the window if nothing else has. The hooks are copied out of the registry first and run
 * without its lock. A scenario reaches the page as a script that has to be in the configuration
 * before the window is created.
 */
#include "window/documents/new_window.h"

#include <cmath>

#include "lib/app.h"
#include "window/documents/placement.h"

namespace window::documents {

namespace {

constexpr LogicalSize default_scenario_size{1440, 900};

// A missing hook or an empty answer gives 1440 by 900; a side that is NaN, infinite or below 1
// becomes 1, so 0 by 600 yields 1 by 600.
LogicalSize scenario_size(const Hooks& hooks, const json& scenario) {
  auto size = hooks.scenario_window_size ? hooks.scenario_window_size(scenario) : std::nullopt;
  auto result = size.value_or(default_scenario_size);
  // A scenario's size is read from a file: a window is never sized below one pixel.
  auto at_least_one = [](double side) { return std::isfinite(side) && side >= 1 ? side : 1.0; };
  return {at_least_one(result.width), at_least_one(result.height)};
}

}  // namespace

std::string scenario_script(const json& scenario) {
  // Replacing bad UTF-8 keeps a stray byte in a scenario file from stopping the window.
  auto compact = scenario.dump(-1, ' ', false, json::error_handler_t::replace);
  // Dumping the text a second time makes it a quoted string literal with its inner quotes escaped:
  // {"a":1} becomes "{\"a\":1}", which the script can pass to setItem as a string.
  auto quoted = json(compact).dump(-1, ' ', false, json::error_handler_t::replace);
  return "try { if (window === top && !sessionStorage.getItem('develop.opened')) { "
         "sessionStorage.setItem('develop.opened', '1'); sessionStorage.setItem('develop.scene', " +
         quoted + ") } } catch {}";
}

std::optional<std::filesystem::path> note_mode_frame_folder(lib::App& app, const std::string& label) {
  if (label != "main") return std::nullopt;
  auto folder = app.shell.config_dir();
  if (folder.empty()) return std::nullopt;
  return folder;
}

std::optional<bridge::Frame> restore_note_mode_frame(lib::App& app, const std::string& label) {
  auto folder = note_mode_frame_folder(app, label);
  if (!folder) return std::nullopt;
  auto read = documents_state(app).hooks().read_note_mode_frame;
  return read ? read(*folder) : std::nullopt;
}

void finish_window(lib::App& app, const std::string& label) {
  auto hooks = documents_state(app).hooks();
  if (hooks.hide_menu_bar) hooks.hide_menu_bar(app, label);
  if (hooks.install_accent_listener) hooks.install_accent_listener(app, label);
  if (hooks.set_caption_theme) hooks.set_caption_theme(app, label, app.shell.theme(label).value_or("light") == "dark");
  // A timer of the main loop, not a thread: GTK windows may be touched from the main thread only.
  // The window is looked up by its label when the timer fires, so a closed window is left alone.
  app.shell.after(show_fallback_delay, [&app, label] {
    auto visible = app.shell.is_visible(label);
    // An empty answer means the window could not be queried, for instance because it is gone.
    if (!visible || *visible) return;
    app.shell.show(label);
    after_window_shown(app, label);
  });
}

void new_window_task(lib::App& app, const NewWindow& window) {
  auto& documents = documents_state(app);
  auto hooks = documents.hooks();

  lib::WindowConfig config = app.context.windows.empty() ? lib::WindowConfig{} : app.context.open_window_config();
  config.label = window.label;
  config.create_at_start = false;
  config.visible = false;
  if (window.scenario) config.init_scripts.push_back(scenario_script(*window.scenario));

  if (!app.shell.create_window(config)) {
    // The entry is moved out so that its watchers, whose destruction ends their threads, are
    // destroyed after the lock is released.
    std::unique_ptr<DocumentEntry> removed;
    documents.locked([&](DocumentsState& state) {
      auto it = state.windows.find(window.label);
      if (it == state.windows.end()) return;
      removed = std::make_unique<DocumentEntry>(std::move(it->second));
      state.windows.erase(it);
      // Focus must not stay on a label that has left the registry; it passes to the first label in
      // map order.
      if (state.focused == window.label)
        state.focused = state.windows.empty() ? std::nullopt : std::optional(state.windows.begin()->first);
    });
    return;
  }

  // Read even when another placement wins below, since reading also removes the file.
  auto note_frame = restore_note_mode_frame(app, window.label);

  std::optional<WindowPlacement> reference;
  if (window.reference_label && app.shell.has_window(*window.reference_label))
    reference = read_window_placement(app, *window.reference_label);
  // The first source that exists decides: the reference window, the last closed placement, then
  // the note-mode frame. With none, the configuration's own placement stands.
  if (reference) {
    std::optional<LogicalSize> size;
    if (window.scenario) size = scenario_size(hooks, *window.scenario);
    place_beside_window(app.shell, window.label, *window.reference_label, *reference, window.offset, size);
  } else if (window.last_placement) {
    const auto& last = *window.last_placement;
    set_physical_content_size(app.shell, window.label, {last.inner_width, last.inner_height});
    app.shell.set_outer_position(window.label, {last.outer_x, last.outer_y});
  } else if (note_frame) {
    place_new_window(app.shell, window.label, *note_frame);
  }

  finish_window(app, window.label);

  // Runs after finish_window so that the scenario's caption colour replaces the one taken from the
  // window's theme.
  if (window.scenario && hooks.apply_window_theme) hooks.apply_window_theme(app, window.label, *window.scenario);
}

}  // namespace window::documents
