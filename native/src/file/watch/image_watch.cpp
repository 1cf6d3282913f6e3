/*
 * Resolves picture paths to a canonical folder, a file name and the spelling given, then puts one
 * inotify watch on each distinct folder. A thread of the watcher's own maps events back, through
 * watch number and name, to the given paths and gathers them in a set until the burst ends. The
 * set then goes out as one list, which the hook posts to the shell for the window.
 */
#include "file/watch/image_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <map>

#include "bridge/events.h"
#include "file/watch/document_watch.h"
#include "file/watch/inotify_loop.h"
#include "lib/app.h"

namespace file::watch {

namespace fs = std::filesystem;

namespace {

// Changes of a picture: its content, its times and its coming and going; reading it is not one.
constexpr std::uint32_t kChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

std::vector<WatchedPicture> watched_pictures(const std::vector<std::string>& paths) {
  std::vector<WatchedPicture> pictures;
  for (const auto& given : paths) {
    fs::path path(given);
    // "x.png" has no parent and "/a/pics/" no file name, so both are skipped.
    if (!path.has_filename() || !path.has_parent_path()) continue;
    std::error_code error;
    // Only the folder has to exist: a picture created there later is still noticed. Resolving it
    // lets different spellings of one folder share a watch.
    fs::path folder = fs::canonical(path.parent_path(), error);
    if (error || !fs::is_directory(folder, error)) continue;
    pictures.push_back({std::move(folder), path.filename().string(), given});
  }
  return pictures;
}

std::unique_ptr<ImageWatcher> ImageWatcher::start(std::vector<WatchedPicture> pictures, std::chrono::milliseconds period,
                                                  Report on_changed) {
  if (pictures.empty()) return nullptr;
  int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify < 0) return nullptr;
  std::vector<std::pair<int, fs::path>> folders;
  std::set<fs::path> distinct;
  for (const auto& picture : pictures) distinct.insert(picture.folder);
  for (const auto& folder : distinct) {
    int watch = ::inotify_add_watch(notify, folder.c_str(), kChanges | IN_ONLYDIR);
    if (watch >= 0) folders.emplace_back(watch, folder);
  }
  int stop[2];
  // The empty check comes first, so no pipe is open on this path and only the inotify descriptor
  // needs closing.
  if (folders.empty() || ::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(notify);
    return nullptr;
  }
  std::unique_ptr<ImageWatcher> watcher(new ImageWatcher(notify, stop[0], stop[1]));
  watcher->thread_ = std::thread(&ImageWatcher::run, watcher.get(), std::move(pictures), std::move(folders), period,
                                 std::move(on_changed));
  return watcher;
}

ImageWatcher::ImageWatcher(int notify_fd, int stop_fd, int stop_signal_fd)
    : notify_fd_(notify_fd), stop_fd_(stop_fd), stop_signal_fd_(stop_signal_fd) {}

ImageWatcher::~ImageWatcher() {
  (void)!::write(stop_signal_fd_, "x", 1);
  // Joining comes before the closes because the thread still polls these descriptors; a closed
  // number could be reused for something else.
  if (thread_.joinable()) thread_.join();
  ::close(notify_fd_);
  ::close(stop_fd_);
  ::close(stop_signal_fd_);
}

void ImageWatcher::run(std::vector<WatchedPicture> pictures, std::vector<std::pair<int, fs::path>> folders,
                       std::chrono::milliseconds period, Report on_changed) {
  std::map<int, fs::path> folder_of(folders.begin(), folders.end());
  // Both callbacks run on this thread, so the set needs no lock; repeated events for one picture
  // collapse into one entry.
  std::set<std::string> changed;
  try {
    run_inotify_loop(
        notify_fd_, stop_fd_, period,
        [&](const struct inotify_event& event) {
          if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: any picture may be among them.
            for (const auto& picture : pictures) changed.insert(picture.given);
            return true;
          }
          auto folder = folder_of.find(event.wd);
          // An event without a name concerns the folder itself, not a file in it.
          if (folder == folder_of.end() || event.len == 0 || !(event.mask & kChanges)) return false;
          bool ours = false;
          // No early exit: if "/link" leads to "/a", then "/a/x.png" and "/link/x.png" are the
          // same file, and both given paths must be reported.
          for (const auto& picture : pictures) {
            if (picture.folder != folder->second || !same_name(event.name, picture.name)) continue;
            changed.insert(picture.given);
            ours = true;
          }
          return ours;
        },
        [&] {
          if (changed.empty()) return;
          on_changed({changed.begin(), changed.end()});
          changed.clear();
        });
  } catch (const std::exception& error) {
    // An exception leaving a thread's function would end the whole program; here it ends only this
    // watch.
    std::cerr << "watching pictures ended: " << error.what() << "\n";
  }
}

std::unique_ptr<window::documents::Watcher> watch_image_files(lib::App& app, const std::string& label,
                                                              const std::vector<std::string>& paths) {
  // The shell is told things only on the main thread: the report is posted there and never
  // waits, so a watcher that is stopped under the registry's lock never waits on a sender.
  lib::App* owner = &app;
  // Everything is captured by value, so a posted report stays valid after the watcher is gone.
  return ImageWatcher::start(watched_pictures(paths), quiet_period, [owner, label](std::vector<std::string> changed) {
    owner->shell.post([owner, label, changed = std::move(changed)] { bridge::emit_images_changed(*owner, label, changed); });
  });
}

}  // namespace file::watch
