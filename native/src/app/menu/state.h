#pragma once
// The application menu of this run: built once by the set-up step, changed by the commands
// `set_shortcuts` and `set_view_item`, by the recent-files list and by a change of language, and
// shown by whoever listens (the GTK menu bars). Main thread only, like every menu operation.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/menu/model.h"
#include "lib/app.h"

namespace app::menu {

/// What a change touched.
struct Change {
  /// Submenus whose entries are to be shown anew, by id (top menus included).
  std::vector<std::string> submenus;
  /// Every text is to be shown anew (the interface language changed).
  bool texts = false;
  bool operator==(const Change&) const = default;
};

class MenuState {
 public:
  /// Told of every change, after it is made.
  using Listener = std::function<void(const Model&, const Change&)>;

  /// Builds the menu the first time; later calls keep the one built. Answers it.
  const Model& build();
  /// The menu, once built.
  const Model* model() const { return model_ ? &*model_ : nullptr; }
  /// Sets the one listener, replacing the one before.
  void listen(Listener listener) { listener_ = std::move(listener); }

  /// Accelerators from the interface's shortcuts; nothing before the menu is built.
  void set_shortcuts(const Shortcuts& shortcuts);
  /// Removes or puts back a View item or Save Copy; nothing before the menu is built.
  void set_view_item(const std::string& id, bool shown);
  /// Open Recent from the recent files' names; nothing before the menu is built.
  void set_recent_items(const std::vector<std::string>& names);
  /// Shows every text anew in the current interface language.
  void relabel();

 private:
  void tell(const Change& change);

  std::optional<Model> model_;
  Listener listener_;
};

/// The process-wide menu state.
MenuState& menu_state();

/// The set-up step's build of the process-wide menu: builds it once and has it re-labelled
/// whenever the interface language changes. Answers the menu.
const Model& build_menu_state();

/// Command body of `set_shortcuts`: answers null.
void set_shortcuts(lib::App& app, const Shortcuts& shortcuts);
/// Command body of `set_view_item`: answers null.
void set_view_item(lib::App& app, const std::string& id, bool shown);

}  // namespace app::menu
