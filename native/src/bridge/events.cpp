/*
 * Turns each host event into calls of the shell's `emit`, one per target window, with the payload
 * as JSON. Single-window events go straight to the label they are given. The broadcasts read the
 * window labels from the shell at the time of sending, and those for documents pass them through
 * `document_labels` first. No state is kept here between calls.
 */
#include "bridge/events.h"

#include <algorithm>

namespace bridge {

std::vector<std::string> document_labels(const App& app) {
  std::vector<std::string> labels = app.shell.window_labels();
  // Filters the list by label form alone and keeps the order of the labels that remain.
  std::erase_if(labels, [](const std::string& label) { return !lib::is_document_label(label); });
  return labels;
}

void emit_to_all(App& app, const std::string& event, const json& payload) {
  for (const auto& label : app.shell.window_labels()) app.shell.emit(label, event, payload);
}

// The caller is left out by exact label match, so a caller that is not in the list excludes
// nobody.
void emit_to_others(App& app, const std::vector<std::string>& labels, const std::string& caller,
                    const std::string& event, const json& payload) {
  for (const auto& label : labels)
    if (label != caller) app.shell.emit(label, event, payload);
}

void emit_open_file(App& app, const std::string& label, const std::string& path) {
  app.shell.emit(label, event::open_file, path);
}

void emit_file_changed(App& app, const std::string& label, const std::string& path) {
  app.shell.emit(label, event::file_changed, path);
}

void emit_images_changed(App& app, const std::string& label, const std::vector<std::string>& paths) {
  app.shell.emit(label, event::images_changed, paths);
}

void emit_recent_to_others(App& app, const std::string& caller, const std::vector<Recent>& files) {
  emit_to_others(app, document_labels(app), caller, event::recent, files);
}

void emit_recent_to_all(App& app, const std::vector<Recent>& files) {
  // Converted once before the loop, so the windows share one JSON value.
  json payload = files;
  for (const auto& label : document_labels(app)) app.shell.emit(label, event::recent, payload);
}

void emit_setting_to_others(App& app, const std::string& caller, const std::string& key, const json& value) {
  emit_setting_to_others(app, document_labels(app), caller, key, value);
}

void emit_setting_to_others(App& app, const std::vector<std::string>& labels, const std::string& caller,
                            const std::string& key, const json& value) {
  // The pair travels as one array: key "zoom" with value 2 gives ["zoom", 2], and a null value
  // still fills the second place.
  emit_to_others(app, labels, caller, event::setting, json::array({key, value}));
}

void emit_menu(App& app, const std::string& label, const std::string& id) { app.shell.emit(label, event::menu, id); }

void emit_accent(App& app, const std::string& label, const std::optional<std::string>& colour) {
  // An absent colour is still sent, as null.
  app.shell.emit(label, event::accent, colour ? json(*colour) : json(nullptr));
}

void emit_new_version(App& app, const json& new_version) { emit_to_all(app, event::new_version, new_version); }

void emit_update_progress(App& app, const json& state) { emit_to_all(app, event::update_progress, state); }

}  // namespace bridge
