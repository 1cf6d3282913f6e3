#pragma once
// The application menu on GTK 3: one GMenu model shared by every window's menu bar, an action per
// item id in each window, and the accelerators bound to the window so that they act only on keys
// the page left alone. Each window's bar is hidden and shows only while the user works the menu
// from the keyboard (a lone Alt press and release, F10, or Alt with a menu's access letter).
// Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/menu/model.h"
#include "app/menu/state.h"

namespace shell {

/// Receives the id of every chosen item that is not one of the toolkit's own (Cut, Copy, Paste,
/// Select All and Full Screen act in their window themselves), after the menu has closed.
using MenuActivated = std::function<void(const std::string& id)>;

/// One window's menu bar.
class MenuBar {
 public:
  MenuBar() = default;
  explicit MenuBar(GtkWidget* bar) : bar_(bar) {}
  GtkWidget* widget() const { return bar_; }
  /// Whether the bar is shown (the user is working the menu).
  bool is_shown() const;
  /// Shows the bar with its first menu open, as a lone Alt press and release does.
  void open_from_keyboard() const;

 private:
  GtkWidget* bar_ = nullptr;
};

/// Builds the shared menu model from the application menu. Called once, before any window gets
/// its bar; a second call shows the given model in place of the first.
void install_app_menu(const app::menu::Model& model, MenuActivated activated);

/// Gives a window the application menu: a hidden bar packed first into `window_box` (a vertical
/// GtkBox, the window's child), the item actions, the accelerators and the keyboard handling.
/// Everything is released with the window. Answers an empty handle before `install_app_menu`.
MenuBar attach_menu_bar(GtkWidget* window_box, GtkWindow* window);

/// Shows a change of the application menu in every window's bar; the listener of
/// `app::menu::MenuState`.
void update_menu_bars(const app::menu::Model& model, const app::menu::Change& change);

}  // namespace shell
