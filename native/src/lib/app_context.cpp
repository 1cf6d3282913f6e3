#include "lib/app_context.h"

#include <algorithm>

namespace lib {

namespace {

// The public half of the update signing key: Base64 of a two-line key text (a comment line
// naming the key, then the key). It is a setting of the build, not a secret.
constexpr std::string_view update_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEQ0RjJBMUMzQjVFNkY3MApSV1J3YjE0N0hDcFBqYzB1"
    "a0U1WkR6VHBNcFF4bTRzSlR3b0Z2Q2ZsN1NpS0FYd1lxWnE0cjNvTAo=";

/// The groups whose default set (queries, listeners and helpers) the capability grants.
constexpr std::string_view default_groups[] = {"app",   "event", "image",   "menu",  "path",
                                               "resources", "tray", "webview", "window"};

bool matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    auto prefix = pattern.substr(0, pattern.size() - 1);
    return label.substr(0, prefix.size()) == prefix;
  }
  return pattern == label;
}

}  // namespace

bool is_document_label(std::string_view label) {
  return label == "main" || label.starts_with("document-");
}

AppContext build_app_context(EmbeddedFiles files, EmbeddedFiles icons) {
  AppContext context;
  context.windows.push_back(WindowConfig{});
  context.update.public_key = std::string(update_public_key);
  context.files = files;
  context.icons = icons;

  Capability capability;
  capability.windows = {"main", "document-*"};
  for (auto group : default_groups) capability.permissions.push_back(std::string(group) + ":default");
  for (auto op : {"dialog:message", "dialog:ask", "dialog:confirm", "dialog:open", "dialog:save",
                  "window:close", "window:destroy", "window:maximize", "window:unmaximize",
                  "window:set-fullscreen", "window:set-title", "window:show", "window:start-dragging"})
    capability.permissions.emplace_back(op);
  context.capabilities.push_back(std::move(capability));
  return context;
}

bool is_shell_operation_allowed(const AppContext& context, std::string_view label,
                                std::string_view operation) {
  auto colon = operation.find(':');
  if (colon == std::string_view::npos) return false;
  auto group = operation.substr(0, colon);
  // A group's default set: its queries ("window:query-…") and listeners ("event:listen").
  auto name = operation.substr(colon + 1);
  bool is_default = name.starts_with("query-") || name == "listen" || name == "unlisten";
  std::string group_default = std::string(group) + ":default";
  for (const auto& capability : context.capabilities) {
    if (std::none_of(capability.windows.begin(), capability.windows.end(),
                     [&](const std::string& pattern) { return matches(pattern, label); }))
      continue;
    for (const auto& permission : capability.permissions)
      if (permission == operation || (is_default && permission == group_default)) return true;
  }
  return false;
}

}  // namespace lib
