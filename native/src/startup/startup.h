#pragma once
// What the host does between the event loop becoming ready and the program ending: the set-up
// step, second starts, window events and the exit event.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "shell/shell.h"
#include "window/state/window_state.h"

namespace startup {

using lib::App;

/// The first argument after the program's own path that does not begin with "-" and, joined to
/// `folder`, names an existing file or folder (links followed).
std::optional<std::filesystem::path> first_path_argument(const std::vector<std::string>& arguments,
                                                         const std::filesystem::path& folder);

/// What start-up keeps for the handlers.
struct Startup {
  App& app;
  window::state::Persistence& window_state;
  window::state::PlacementDebounce debounce;
  std::vector<std::string> arguments;
  /// Builds the application menu and sets it on the windows; false when that fails.
  std::function<bool(App&)> build_menu;
  /// "main" was placed for the first run before its frame was known: the first move or resize
  /// that carries the frame places it again, so the outer frame gets the first-run size.
  bool place_when_framed = false;
};

/// The set-up step: the menu, the command-line path, the placement of "main", its note-mode
/// frame, and finishing it. False (with a message) when a step that must not fail failed.
bool setup_app(Startup& startup, std::string& failure);

/// A second start's arguments and working folder.
void on_second_instance(App& app, const std::vector<std::string>& arguments, const std::string& folder);

/// Every window's events.
void on_window_event(Startup& startup, const shell::WindowEvent& event);

}  // namespace startup
