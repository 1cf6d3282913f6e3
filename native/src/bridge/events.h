#pragma once
// The events the host sends to the interface, one function per event, each with its payload and
// its targets: one window, every other document window, or every window. Sending is
// fire-and-forget: a window that is gone is skipped.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "bridge/records.h"

namespace bridge {

using lib::App;

/// The names of the events the host sends, as the interface listens for them.
namespace event {
inline constexpr const char* open_file = "open-file";
inline constexpr const char* file_changed = "file-changed";
inline constexpr const char* images_changed = "images-changed";
inline constexpr const char* recent = "recent";
inline constexpr const char* setting = "setting";
inline constexpr const char* menu = "menu";
inline constexpr const char* accent = "accent";
inline constexpr const char* new_version = "new-version";
inline constexpr const char* update_progress = "update-progress";
/// Every one of them.
inline constexpr std::array<const char*, 9> all = {open_file, file_changed, images_changed, recent, setting,
                                                    menu,      accent,       new_version,    update_progress};
}  // namespace event

/// The labels of the open document windows, in the shell's order.
std::vector<std::string> document_labels(const App& app);

/// Sends an event to every window.
void emit_to_all(App& app, const std::string& event, const json& payload);
/// Sends an event to every label of a list except the caller's.
void emit_to_others(App& app, const std::vector<std::string>& labels, const std::string& caller,
                    const std::string& event, const json& payload);

/// `open-file`: the path a window was chosen to open.
void emit_open_file(App& app, const std::string& label, const std::string& path);
/// `file-changed`: the watched document path, to the window that watches it.
void emit_file_changed(App& app, const std::string& label, const std::string& path);
/// `images-changed`: the changed picture paths, to the window that watches them.
void emit_images_changed(App& app, const std::string& label, const std::vector<std::string>& paths);
/// `recent`: the recent-files list, to every document window except the caller.
void emit_recent_to_others(App& app, const std::string& caller, const std::vector<Recent>& files);
/// `recent`: the recent-files list, to every document window (the list was cleared from the menu).
void emit_recent_to_all(App& app, const std::vector<Recent>& files);
/// `setting`: [key, value], to every document window except the caller.
void emit_setting_to_others(App& app, const std::string& caller, const std::string& key, const json& value);
/// The same, to the others of a given list of document-window labels (the registry's).
void emit_setting_to_others(App& app, const std::vector<std::string>& labels, const std::string& caller,
                            const std::string& key, const json& value);
/// `menu`: a menu item id, to the focused document window.
void emit_menu(App& app, const std::string& label, const std::string& id);
/// `accent`: "#rrggbb" or null, to the window whose accent listener saw the change.
void emit_accent(App& app, const std::string& label, const std::optional<std::string>& colour);
/// `new-version`: a `NewVersion` record, to every window.
void emit_new_version(App& app, const json& new_version);
/// `update-progress`: an `UpdateState` record, to every window.
void emit_update_progress(App& app, const json& state);

}  // namespace bridge
