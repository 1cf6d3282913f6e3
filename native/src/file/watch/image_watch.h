#pragma once
// Watching the picture files a document shows, so that the interface can redraw them when
// another program changes them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window/documents/documents.h"

namespace lib {
struct App;
}

namespace file::watch {

/// One picture being watched: its folder (canonical), its file name and the path as it was given.
struct WatchedPicture {
  std::filesystem::path folder;
  std::string name;
  std::string given;
};

/// The pictures of `paths` that can be watched: each whose folder exists and resolves through
/// links; a path without a parent folder or a file name is left out.
std::vector<WatchedPicture> watched_pictures(const std::vector<std::string>& paths);

/// Watches the folders of a list of pictures (each non-recursively) and reports the changed
/// pictures, as given, once `period` has passed without a further change. Reports run on the
/// watcher's own thread. Destroying the watcher ends its thread; changes not yet reported are
/// dropped.
class ImageWatcher : public window::documents::Watcher {
 public:
  using Report = std::function<void(std::vector<std::string>)>;

  /// Starts watching; none when no folder can be watched.
  static std::unique_ptr<ImageWatcher> start(std::vector<WatchedPicture> pictures, std::chrono::milliseconds period,
                                             Report on_changed);
  ~ImageWatcher() override;

 private:
  ImageWatcher(int notify_fd, int stop_fd, int stop_signal_fd);
  void run(std::vector<WatchedPicture> pictures, std::vector<std::pair<int, std::filesystem::path>> folders,
           std::chrono::milliseconds period, Report on_changed);

  int notify_fd_;
  int stop_fd_;
  int stop_signal_fd_;
  std::thread thread_;
};

/// The registry's hook: watches the picture files of `paths` for the window `label` and sends it
/// `images-changed` with the changed paths, exactly as given, after each burst of changes. None
/// when nothing can be watched.
std::unique_ptr<window::documents::Watcher> watch_image_files(lib::App& app, const std::string& label,
                                                              const std::vector<std::string>& paths);

}  // namespace file::watch
