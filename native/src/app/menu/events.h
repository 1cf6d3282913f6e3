#pragma once
// The one handler of every menu item the user chooses, in whichever window's menu bar.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace app::menu {

/// What other modules do for the menu. An unset route does nothing.
struct MenuRoutes {
  /// The label of the focused document window, if any (the window registry).
  std::function<std::optional<std::string>(lib::App&)> focused_document_window;
  /// A new, empty document window.
  std::function<void(lib::App&)> new_window;
  /// Quit: the document windows close one by one.
  std::function<void(lib::App&)> quit;
  /// The host's own Open dialog, for Open while no document window is open.
  std::function<void(lib::App&)> open_dialog;
  /// Opens a path as any path handed to the host (its window comes forward, an untouched window
  /// takes it, or a new window opens).
  std::function<void(lib::App&, const std::string& path)> open_path;
  /// The path of a recent-files entry, none when no list is set or the index is past its end.
  std::function<std::optional<std::string>(std::size_t index)> recent_path;
  /// Empties the recent-files list as `set_recent` with no entries, from the menu.
  std::function<void(lib::App&)> clear_recent;
  /// The screenshot and recording items: "scenario:…", "scenarios:…", "takeAll", "stopTaking",
  /// "takePreview", "takeCurrent", "preview", "recordEvents".
  std::function<void(lib::App&, const std::string& id)> developer;
};

/// Handles a chosen menu item: the host's own items here, every other id as the event `menu` to
/// the focused document window.
void on_menu_event(lib::App& app, const MenuRoutes& routes, std::string_view id);

/// The logical inner size of a "windowSize:W:H" rest ("800:600"); none unless both numbers read
/// whole as decimal numbers and lie within 1 to 32767.
std::optional<shell::Size> window_size_of(std::string_view rest);

}  // namespace app::menu
