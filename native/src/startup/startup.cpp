/*
 * Takes the program from the ready event loop through its window events. Set-up opens the path of
 * the command line and then places and finishes "main"; a later start opens its own path or brings
 * a window forward. Window events are passed on to the saved window state and the document
 * registry. Set-up and the event handler share `place_when_framed`, which lets a first-run
 * placement made too early be made once more.
 */
#include "startup/startup.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "window/documents/documents.h"
#include "window/documents/new_window.h"
#include "window/documents/placement.h"

namespace startup {

std::optional<std::filesystem::path> first_path_argument(const std::vector<std::string>& arguments,
                                                         const std::filesystem::path& folder) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A file whose name begins with "-" can still be given as "./-x.md".
    if (argument.starts_with("-")) continue;
    std::filesystem::path path = std::filesystem::path(argument).is_absolute() ? std::filesystem::path(argument)
                                                                                : folder / argument;
    // An empty argument stands for the working folder itself.
    if (argument.empty()) path = folder;
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // A missing path, a device or a socket does not end the search; the next argument is tried.
    if (error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))) continue;
    // Resolved as the system resolves it: "link/../x.md" is "x.md" beside the link's target,
    // which a lexical clean-up would put beside the link instead.
    auto resolved = std::filesystem::canonical(path, error);
    if (!error) return resolved;
  }
  return std::nullopt;
}

bool setup_app(Startup& startup, std::string& failure) {
  App& app = startup.app;
  // An unset builder is no failure; only one that returns false stops the set-up.
  if (startup.build_menu && !startup.build_menu(app)) {
    failure = "the application menu could not be built";
    return false;
  }
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  // Without a working folder the command-line path is not looked for, and the set-up goes on.
  if (!error)
    if (auto path = first_path_argument(startup.arguments, folder))
      window::documents::open_document_path(app, window::documents::path_text(*path), std::nullopt);
  if (!app.shell.has_window("main")) return true;
  if (window::state::place_main_window_first_run(app.shell, app.shell.config_dir()))
    startup.place_when_framed = !window::state::frame_is_known(app.shell, "main");
  if (auto frame = window::documents::restore_note_mode_frame(app, "main")) {
    // The note-mode frame is the placement that holds, so the first run's is not made again.
    startup.place_when_framed = false;
    window::documents::place_new_window(app.shell, "main", *frame);
  }
  window::documents::finish_window(app, "main");
  return true;
}

void on_second_instance(App& app, const std::vector<std::string>& arguments, const std::string& folder) {
  // A path comes first; without one the focused document window comes forward, and a new empty
  // window opens only when there is no such window.
  if (auto path = first_path_argument(arguments, folder)) {
    window::documents::open_document_path(app, window::documents::path_text(*path), std::nullopt);
    return;
  }
  if (auto label = window::documents::focused_document_window(app)) {
    app.shell.unminimize(*label);
    app.shell.focus(*label);
    return;
  }
  window::documents::open_document_window(app, std::nullopt, std::nullopt);
}

void on_window_event(Startup& startup, const shell::WindowEvent& event) {
  App& app = startup.app;
  if (startup.place_when_framed && event.label == "main" &&
      (event.kind == shell::WindowEventKind::Moved || event.kind == shell::WindowEventKind::Resized) &&
      window::state::frame_is_known(app.shell, "main")) {
    // Cleared before placing, so that a move or resize caused by the placement itself does not
    // start it again.
    startup.place_when_framed = false;
    window::state::place_first_run(app.shell, "main");
  }
  // `open_document_window` can give the label "main" to a later window, which must not inherit a
  // placement still pending.
  if (event.kind == shell::WindowEventKind::Destroyed && event.label == "main") startup.place_when_framed = false;
  auto moved = [&] {
    // The callback holds `startup` by reference, so `startup` must outlive a save that is still
    // pending.
    startup.debounce.on_window_moved(app.shell, event.label, [&startup] {
      startup.window_state.save_in_background(startup.app.shell, startup.app.tasks);
    });
  };
  switch (event.kind) {
    case shell::WindowEventKind::Resized:
      window::documents::sync_window_menu_state(app, event.label);
      startup.window_state.resized(app.shell, event.label);
      moved();
      break;
    case shell::WindowEventKind::Moved:
      startup.window_state.moved(app.shell, event.label);
      moved();
      break;
    case shell::WindowEventKind::CloseRequested:
      startup.window_state.close_requested(app.shell, event.label);
      // Read at the request, while the window still exists; on `Destroyed` its registry entry is
      // removed.
      window::documents::remember_closed_placement(app, event.label);
      break;
    case shell::WindowEventKind::Destroyed:
      window::documents::forget_document_window(app, event.label);
      break;
    case shell::WindowEventKind::Focused:
      window::documents::remember_focused_window(app, event.label);
      window::documents::sync_window_menu_state(app, event.label);
      break;
    default:
      break;
  }
}

}  // namespace startup
