#pragma once
// Watching the open document's file for changes made by other programs.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "window/documents/documents.h"

namespace lib {
struct App;
}

namespace file::watch {

/// How long a file must stay quiet after a change before the change is reported.
inline constexpr std::chrono::milliseconds quiet_period{200};

/// Whether two file names are the same when both are lower-cased by the Unicode rules.
bool same_name(std::string_view a, std::string_view b);

/// Watches one file through the system's change notifications on its folder (not recursive, so
/// a save that writes a temporary file and renames it over the file is seen, and so is a file
/// that is deleted and made again). Changes of other files in the folder are not reported.
/// Each burst of changes calls `on_changed` once, on the watcher's own thread, after the quiet
/// period. Destroying the watcher ends its thread.
class DocumentWatcher : public window::documents::Watcher {
 public:
  /// Starts watching; none when the folder cannot be watched.
  static std::unique_ptr<DocumentWatcher> start(const std::filesystem::path& folder, std::string name,
                                                std::chrono::milliseconds period, std::function<void()> on_changed);
  ~DocumentWatcher() override;
  /// Whether the system still watches the folder: it ends the watch when the folder is deleted,
  /// moved or unmounted, and a folder made again under the same name is another folder.
  bool is_watching() const override;

 private:
  DocumentWatcher(int notify_fd, int stop_fd, int stop_signal_fd);
  void run(std::string name, std::chrono::milliseconds period, std::function<void()> on_changed);

  int notify_fd_;
  int stop_fd_;
  int stop_signal_fd_;
  /// Set by the thread once the system ended the watch: the folder was deleted, moved or unmounted.
  std::atomic<bool> is_ended_{false};
  std::thread thread_;
};

/// The registry's hook: watches the document location of `path` (a file, or a TextBundle's text
/// file, reached through links) and sends `file-changed` with `path`, exactly as given, to the
/// window `label` after each burst of changes. None when the path has no document location or
/// its folder cannot be watched.
std::unique_ptr<window::documents::Watcher> watch_document_file(lib::App& app, const std::string& label,
                                                                const std::string& path);

}  // namespace file::watch
