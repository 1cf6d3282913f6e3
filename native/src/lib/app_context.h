#pragma once
// The built-in application configuration: every value is fixed when the program is built.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lib {

/// One embedded interface file: its key ("/index.html", "/assets/…") and its Brotli-compressed bytes.
struct EmbeddedEntry {
  std::string_view key;
  const unsigned char* data;
  std::size_t size;
};

/// The table of embedded interface files, sorted by key.
struct EmbeddedFiles {
  const EmbeddedEntry* entries = nullptr;
  std::size_t count = 0;
};

/// The window configuration every document window copies; only the label changes.
struct WindowConfig {
  std::string label = "main";
  bool create_at_start = true;
  std::string page = "index.html";
  std::string title = "Scrivelle";
  int width = 1000;
  int height = 760;
  int min_width = 480;
  int min_height = 320;
  bool visible = false;
  /// Extra scripts run in the page before its own (scenario windows).
  std::vector<std::string> init_scripts;
};

/// One capability of the access list: which windows may call which of the shell's own operations.
struct Capability {
  std::vector<std::string> windows;      // "main", "document-*"
  std::vector<std::string> permissions;  // "core:default", "window:allow-set-title", …
};

struct UpdateSettings {
  std::string public_key;  // Base64 of a two-line minisign public-key text
  bool signed_version_required = true;
  std::string installer_mode = "passive";
};

struct PackageInfo {
  std::string name = "Scrivelle";
  std::string version = "1.0.0";
  std::string authors = "The Scrivelle developers";
  std::string description;
  std::string package_name = "scrivelle";
};

struct AppContext {
  std::string product_name = "Scrivelle";
  std::string version = "1.0.0";
  std::string identifier = "app.scrivelle";
  /// The application's own origin; local storage, and so every user setting, is keyed by it.
  std::string scheme = "scrivelle";
  std::string host = "app";
  std::vector<WindowConfig> windows;
  UpdateSettings update;
  PackageInfo package;
  EmbeddedFiles files;
  /// The application icons ("/icon-32.png", "/icon-128.png", …), Brotli-compressed like the files.
  EmbeddedFiles icons;
  std::vector<Capability> capabilities;

  std::string origin() const { return scheme + "://" + host; }
  const WindowConfig& open_window_config() const { return windows.front(); }
};

/// Assembles the configuration from the tables the build embedded.
AppContext build_app_context(EmbeddedFiles files, EmbeddedFiles icons = {});

/// The tables the build generated from dist/ and from the icons (defined in generated sources).
EmbeddedFiles embedded_files();
EmbeddedFiles embedded_icons();

/// Whether a window may call a shell operation: its label must match one of the capability's
/// window patterns ("main" exactly, "document-" followed by anything) and the capability must
/// grant the operation.
bool is_shell_operation_allowed(const AppContext& context, std::string_view label,
                                std::string_view operation);

/// Whether a label names a document window ("main" or "document-" followed by anything).
bool is_document_label(std::string_view label);

}  // namespace lib
