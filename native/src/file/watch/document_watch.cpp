#include "file/watch/document_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <exception>
#include <iostream>

#include "file/save/save.h"
#include "file/watch/inotify_loop.h"
#include "lib/app.h"
#include "bridge/events.h"

namespace file::watch {

namespace {

// What counts as a change of the file: its content, its times and its coming and going. Opening
// and reading it do not.
constexpr std::uint32_t kChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::string lower_case(std::string_view name) {
  gchar* lowered = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
  std::string out = lowered ? lowered : std::string(name);
  g_free(lowered);
  return out;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // A name that is not UTF-8 is compared as it is.
  if (!g_utf8_validate(a.data(), static_cast<gssize>(a.size()), nullptr) ||
      !g_utf8_validate(b.data(), static_cast<gssize>(b.size()), nullptr))
    return false;
  return lower_case(a) == lower_case(b);
}

std::unique_ptr<DocumentWatcher> DocumentWatcher::start(const std::filesystem::path& folder, std::string name,
                                                        std::chrono::milliseconds period,
                                                        std::function<void()> on_changed) {
  int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify < 0) return nullptr;
  if (::inotify_add_watch(notify, folder.c_str(), kChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    ::close(notify);
    return nullptr;
  }
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(notify);
    return nullptr;
  }
  std::unique_ptr<DocumentWatcher> watcher(new DocumentWatcher(notify, stop[0], stop[1]));
  watcher->thread_ = std::thread(&DocumentWatcher::run, watcher.get(), std::move(name), period, std::move(on_changed));
  return watcher;
}

DocumentWatcher::DocumentWatcher(int notify_fd, int stop_fd, int stop_signal_fd)
    : notify_fd_(notify_fd), stop_fd_(stop_fd), stop_signal_fd_(stop_signal_fd) {}

// Only what the system said: looking at the folder here would make the main thread wait on a
// disk that does not answer.
bool DocumentWatcher::is_watching() const { return !is_ended_; }

DocumentWatcher::~DocumentWatcher() {
  (void)!::write(stop_signal_fd_, "x", 1);
  if (thread_.joinable()) thread_.join();
  ::close(notify_fd_);
  ::close(stop_fd_);
  ::close(stop_signal_fd_);
}

void DocumentWatcher::run(std::string name, std::chrono::milliseconds period, std::function<void()> on_changed) {
  try {
    run_inotify_loop(
        notify_fd_, stop_fd_, period,
        [this, &name](const struct inotify_event& event) {
          if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) is_ended_ = true;
          // Events were lost: the file may be among them.
          bool lost = event.mask & IN_Q_OVERFLOW;
          return lost || (event.len > 0 && (event.mask & kChanges) && same_name(event.name, name));
        },
        on_changed);
  } catch (const std::exception& error) {
    std::cerr << "watching " << name << " ended: " << error.what() << "\n";
  }
}

std::unique_ptr<window::documents::Watcher> watch_document_file(lib::App& app, const std::string& label,
                                                                const std::string& path) {
  auto location = file::save::document_file_location(path);
  if (!location) return nullptr;
  // The shell is told things only on the main thread; the application outlives every window.
  lib::App* owner = &app;
  return DocumentWatcher::start(location->folder, location->name, quiet_period, [owner, label, path] {
    owner->shell.post([owner, label, path] { bridge::emit_file_changed(*owner, label, path); });
  });
}

}  // namespace file::watch
