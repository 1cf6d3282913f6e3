/*
 * Keeps the process's one menu model and turns every edit of it into a Change for the listener. An
 * edit goes to the model first and to tell() last, so the listener is handed the finished model.
 * Until build() has run, edits are dropped rather than queued.
 */
#include "app/menu/state.h"

#include <algorithm>

#include "app/words/words.h"

namespace app::menu {

const Model& MenuState::build() {
  if (!model_) model_ = build_app_menu();
  return *model_;
}

void MenuState::tell(const Change& change) {
  // An edit that touched nothing yields an empty Change and ends here, so the listener is not
  // called for it.
  if (listener_ && model_ && (change.texts || !change.submenus.empty())) listener_(*model_, change);
}

void MenuState::set_shortcuts(const Shortcuts& shortcuts) {
  if (!model_) return;
  Change change;
  // The menu:: prefix is needed because the member of the same name hides the free function. Two
  // changed items of one submenu give that submenu a single entry in the Change.
  for (const auto& id : menu::set_shortcuts(*model_, shortcuts)) {
    auto parent = parent_of(*model_, id);
    if (parent && std::find(change.submenus.begin(), change.submenus.end(), *parent) == change.submenus.end())
      change.submenus.push_back(*parent);
  }
  tell(change);
}

void MenuState::set_view_item(const std::string& id, bool shown) {
  if (!model_) return;
  if (auto changed = menu::set_view_item(*model_, id, shown)) tell(Change{{*changed}});
}

void MenuState::set_recent_items(const std::vector<std::string>& names) {
  if (!model_) return;
  menu::set_recent_items(*model_, names);
  // The File menu shows Open Recent's own state (enabled or not) too.
  tell(Change{{"openRecent", "file"}});
}

void MenuState::relabel() {
  if (model_) tell(Change{{}, true});
}

MenuState& menu_state() {
  static MenuState state;
  return state;
}

const Model& build_menu_state() {
  const Model& model = menu_state().build();
  app::words::set_relabel_step("menu", []() -> std::optional<std::string> {
    menu_state().relabel();
    return std::nullopt;
  });
  return model;
}

void set_shortcuts(lib::App&, const Shortcuts& shortcuts) { menu_state().set_shortcuts(shortcuts); }

void set_view_item(lib::App&, const std::string& id, bool shown) { menu_state().set_view_item(id, shown); }

}  // namespace app::menu
