/*
 * Keeps the last recent-files list in the app's Recents and hands out copies of it. A change goes
 * through set_recent, which clips the list, stores it, updates the menu and then tells the
 * windows; clearing takes the same path with an empty list and no caller. The app must hold its
 * Recents before a call here, or the process aborts.
 */
#include "file/recent/recents.h"

#include <cstdlib>
#include <iostream>

#include "app/menu/state.h"
#include "lib/app.h"
#include "bridge/events.h"

namespace file::recent {

namespace {

Recents& recents_of(lib::App& app) {
  if (!app.recents) {
    std::cerr << "the recent-files list was used before start-up registered it\n";
    std::abort();
  }
  return *app.recents;
}

}  // namespace

std::optional<std::vector<bridge::Recent>> Recents::list() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void Recents::store(std::vector<bridge::Recent> files) {
  std::lock_guard lock(mutex_);
  files_ = std::move(files);
}

std::optional<std::vector<bridge::Recent>> recent_files(lib::App& app) { return recents_of(app).list(); }

void set_recent(lib::App& app, const std::optional<std::string>& caller, std::vector<bridge::Recent> files) {
  if (files.size() > bridge::most_recent_files) files.resize(bridge::most_recent_files);
  // Stores a copy, because the menu and the windows below still need the clipped list.
  recents_of(app).store(files);
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const auto& file : files) names.push_back(file.name);
  app::menu::menu_state().set_recent_items(names);
  if (caller)
    bridge::emit_recent_to_others(app, *caller, files);
  else
    bridge::emit_recent_to_all(app, files);
}

std::optional<std::string> recent_path(lib::App& app, std::size_t index) {
  // Works on a copy, so the bounds check and the read see the same list even if another thread
  // stores one.
  auto list = recents_of(app).list();
  if (!list || index >= list->size()) return std::nullopt;
  return (*list)[index].path;
}

void clear_recent(lib::App& app) { set_recent(app, std::nullopt, {}); }

}  // namespace file::recent
