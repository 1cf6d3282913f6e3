/*
 * Makes one process per folder the owner of a lock file and a listening socket, while later starts
 * send it their arguments as a length-prefixed message and end. acquire must run before listen: it
 * settles the role and binds the socket, and listen does nothing without one. The lock, not the
 * socket file, decides ownership. The listening thread handles one peer at a time until the
 * destructor stops it.
 */
#include "lib/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace lib {

namespace {

constexpr std::size_t max_message = 1 << 20;
constexpr std::chrono::milliseconds unreachable_after{2000};

// The creation error is ignored because lstat decides the outcome. lstat does not follow a
// symbolic link, so a link at this path is refused. Mode 0755 & 077 leaves 055, which triggers the
// change to 0700.
bool private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string text = path.string();
  // A path exactly as long as sun_path is refused too, as the terminating NUL needs a byte.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool write_all(int fd, const std::string& data, std::chrono::steady_clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end, so an expired deadline returns first.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    // MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE that ends the
    // process. send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path instance_folder(const std::string& identifier, const std::filesystem::path& config_folder) {
  // A relative value is ignored, since it would depend on the working folder of each start.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    return std::filesystem::path(runtime) / identifier;
  return config_folder;
}

std::string encode_forward(const std::vector<std::string>& arguments, const std::string& folder) {
  // Folder "/a" with argument "x" becomes "/a", NUL, "x", NUL: 5 bytes. An empty argument survives
  // as a lone NUL.
  std::string message = folder;
  message += '\0';
  for (const auto& argument : arguments) {
    message += argument;
    message += '\0';
  }
  return message;
}

bool decode_forward(const std::string& message, std::vector<std::string>& arguments, std::string& folder) {
  // The final NUL guarantees that each find below succeeds, so end is never npos.
  if (message.empty() || message.back() != '\0') return false;
  arguments.clear();
  std::size_t start = 0, end = message.find('\0');
  folder = message.substr(0, end);
  // For the 5 bytes of "/a" and "x", end is 2, start 3, the next end 4, and start 5 stops the
  // loop.
  for (start = end + 1; start < message.size(); start = end + 1) {
    end = message.find('\0', start);
    arguments.push_back(message.substr(start, end - start));
  }
  return true;
}

bool SingleInstance::acquire(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                             const std::string& working_folder, std::chrono::milliseconds wait) {
  if (!private_folder(folder)) return true;  // no safe place to meet: run on our own
  socket_path_ = folder / "instance.sock";
  auto lock_path = folder / "instance.lock";
  // O_CLOEXEC keeps a program started later from inheriting the descriptor and holding the lock
  // after this process ends.
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return true;
  // This deadline covers sending and the reply; the next one covers reaching the owner. The
  // default wait gives 10 and 2 seconds, a wait of 500 ms gives 500 ms for both.
  auto deadline = std::chrono::steady_clock::now() + wait;
  // The owner listens moments after it takes the lock; one that has not listened by then never
  // will (its socket path is too long, or something else stands there).
  auto reachable_until = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(wait, unreachable_after);
  sockaddr_un address;
  bool fits = fill_address(address, socket_path_);
  // The lock is tried again on each pass, so if the owner ends meanwhile, this start takes over.
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (!fits || std::chrono::steady_clock::now() >= reachable_until) {
      std::cerr << "another instance runs but cannot be reached at " << socket_path_.string()
                << "; this one runs on its own\n";
      ::close(lock_fd_);
      lock_fd_ = -1;
      return true;
    }
    // Another instance holds the lock: forward to it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::string message = encode_forward(arguments, working_folder);
      // The length counts only the message, so the 5-byte example is sent as "5", a newline and
      // those 5 bytes.
      std::string framed = std::to_string(message.size()) + "\n" + message;
      if (write_all(fd, framed, deadline)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        char ack;
        if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0) (void)::read(fd, &ack, 1);
      }
      ::close(fd);
      ::close(lock_fd_);
      lock_fd_ = -1;
      return false;
    }
    if (fd >= 0) ::close(fd);
    // The owner is still starting up (or ending); try again for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // We own the lock, so any socket file is a leftover of a run that ended or crashed.
  ::unlink(socket_path_.c_str());
  socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd_ < 0 || !fits ||
      ::bind(socket_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_fd_, 8) != 0) {
    std::cerr << "second starts cannot reach this instance at " << socket_path_.string() << ": "
              << (fits ? std::strerror(errno) : "the path is too long") << "\n";
    if (socket_fd_ >= 0) ::close(socket_fd_);
    // The lock is kept even without a socket; the -1 makes listen return at once.
    socket_fd_ = -1;
  } else {
    ::chmod(socket_path_.c_str(), 0600);
  }
  return true;
}

void SingleInstance::listen(Forwarded forwarded) {
  if (socket_fd_ < 0) return;
  int fd = socket_fd_;
  // The thread gets copies of the descriptor and the callback, not this object.
  listener_ = std::jthread([fd, forwarded = std::move(forwarded)](std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd p{fd, POLLIN, 0};
      // The 200 ms limit lets an idle thread notice a stop request.
      if (::poll(&p, 1, 200) <= 0) continue;
      int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      ucred credentials{};
      socklen_t size = sizeof credentials;
      // The kernel supplies the peer's user id, so it does not depend on anything the peer sends.
      if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid()) {
        ::close(peer);
        continue;
      }
      std::string buffer;
      char chunk[4096];
      std::size_t expected = std::string::npos, header = 0;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The extra 32 bytes leave room for the length line; the largest length, 1048576, takes 7
      // digits and a newline.
      while (buffer.size() < max_message + 32) {
        if (expected != std::string::npos && buffer.size() >= header + expected) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd q{peer, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&q, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = ::read(peer, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (expected == std::string::npos) {
          auto newline = buffer.find('\n');
          if (newline != std::string::npos) {
            char* end = nullptr;
            unsigned long long length = std::strtoull(buffer.c_str(), &end, 10);
            // The number must end exactly at the newline, so "12x" is refused.
            if (end != buffer.c_str() + newline || length > max_message) break;
            // For "5" and a newline, expected is 5 and header 2, so reading stops at 7 bytes.
            expected = length;
            header = newline + 1;
          }
        }
      }
      std::vector<std::string> arguments;
      std::string folder;
      if (expected != std::string::npos && buffer.size() >= header + expected &&
          decode_forward(buffer.substr(header, expected), arguments, folder)) {
        (void)::write(peer, "k", 1);
        forwarded(std::move(arguments), std::move(folder));
      }
      ::close(peer);
    }
  });
}

// The order matters: the thread is joined before its descriptor is closed, and the socket file is
// removed before the lock is released, so a new owner's socket is not deleted.
SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    listener_.request_stop();
    listener_.join();
  }
  if (socket_fd_ >= 0) {
    ::close(socket_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace lib
