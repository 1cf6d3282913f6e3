#include "file/save/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>

#include "file/save/encoding.h"
#include "file/save/name.h"
#include "lib/embedded_files.h"

namespace file::save {
namespace fs = std::filesystem;

namespace {

constexpr int kMostLinks = 40;

// A NUL would cut the path short at the system call, so the call would reach another file.
bool is_usable(const fs::path& path) {
  return !path.empty() && path.native().find('\0') == std::string::npos;
}

std::uint64_t milliseconds(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  auto seconds = static_cast<std::uint64_t>(time.tv_sec);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  if (seconds > (kMost - 999) / 1000) return kMost;
  return seconds * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

std::optional<fs::path> real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path out(resolved);
  ::free(resolved);
  return out;
}

// Closes a descriptor exactly once; close(2) must not be retried after EINTR on Linux.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  int close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Reads a whole open file; a file that grows while it is read is read to its new end.
Result<bridge::Bytes> read_all(int fd, const struct stat& info) {
  bridge::Bytes content;
  try {
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
      if (filled == content.size()) content.resize(content.size() + 64 * 1024);
      ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        return io_problem(errno);
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
  } catch (const std::bad_alloc&) {
    return io_problem(ENOMEM);
  } catch (const std::length_error&) {
    return io_problem(ENOMEM);
  }
  return content;
}

struct OpenedFile {
  bridge::Bytes content;
  std::uint64_t modified;
};

// Opens a file for reading without following it into a folder or blocking on a pipe.
Result<OpenedFile> read_whole_file(const fs::path& path) {
  if (auto refused = refuse_path(path)) return *refused;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == EISDIR) return Problem::folder();
    return io_problem(errno);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return io_problem(errno);
  if (S_ISDIR(info.st_mode)) return Problem::folder();
  // A pipe or a device would block the read or never end it.
  if (!S_ISREG(info.st_mode)) return Problem::io("Not a regular file.");
  auto content = read_all(fd.get(), info);
  if (!content) return content.problem();
  return OpenedFile{std::move(content).value(), milliseconds(info.st_mtim)};
}

bool write_all(WriteSystem& system, int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t put = system.write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

// The temporary file's name: ".Notes.md.812.saving" for Notes.md in process 812, with a
// number before ".saving" when that name is taken, and the target's name shortened when the
// whole would be longer than a file name may be.
std::string temporary_name(const std::string& target_name, long pid, int attempt) {
  std::string ending = "." + std::to_string(pid);
  if (attempt > 0) ending += "." + std::to_string(attempt + 1);
  ending += ".saving";
  std::string name = target_name;
  std::size_t room = NAME_MAX - 1 - ending.size();
  if (name.size() > room) {
    name.resize(room);
    // Cut at a character's start so the name stays readable UTF-8.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  }
  return "." + name + ending;
}

std::optional<long> whole_number(std::string_view digits) {
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || digits[0] == '+' || error != std::errc() || end != digits.data() + digits.size() || value <= 0)
    return std::nullopt;
  return value;
}

// Whether a name is one of our own temporary names for the target, and if so the id of the
// process that wrote it. The name must be exactly what `temporary_name` makes for that id, so
// another file that merely looks alike is never taken for one.
std::optional<long> temporary_writer(const std::string& name, const std::string& target_name) {
  constexpr std::string_view kEnding = ".saving";
  if (!name.starts_with('.') || !name.ends_with(kEnding)) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(0, name.size() - kEnding.size());
  // The last number is the process id, or the attempt when the number before it is the id.
  auto split_last = [](std::string_view& text) -> std::optional<long> {
    auto dot = text.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto number = whole_number(text.substr(dot + 1));
    text = text.substr(0, dot);
    return number;
  };
  auto last = split_last(rest);
  if (!last) return std::nullopt;
  if (temporary_name(target_name, *last, 0) == name) return last;
  auto pid = split_last(rest);
  if (pid && *last >= 2 && *last <= 100 && temporary_name(target_name, *pid, static_cast<int>(*last) - 1) == name)
    return pid;
  return std::nullopt;
}

bool is_running(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Removes the temporary files of this target that a save left when its process was killed:
// only names this program makes for the target, only regular files, and only when the process
// that wrote them is gone. A save under way in a live process, or anything else in the
// folder, is left alone.
void remove_abandoned_temporaries(const fs::path& folder, const std::string& target_name) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  std::vector<std::string> abandoned;
  while (struct dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    auto writer = temporary_writer(name, target_name);
    if (!writer || is_running(*writer)) continue;
    struct stat info;
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      abandoned.push_back(std::move(name));
  }
  for (const auto& name : abandoned) (void)::unlinkat(::dirfd(listing), name.c_str(), 0);
  ::closedir(listing);
}

bool is_refused_for_permission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Writes bytes at an offset through the replaceable system calls.
bool write_at(WriteSystem& system, int fd, off_t offset, std::span<const std::uint8_t> bytes) {
  if (::lseek(fd, offset, SEEK_SET) < 0) return false;
  return write_all(system, fd, bytes);
}

// Writing the target itself, taken only when its folder refuses a new file or the file's owner
// could not be carried over. The old text is never cut before the new one is known to fit:
// the room for it is reserved first, then the part beyond the old end is written (a failure
// there cuts the file back to its old length), and only then is the old text overwritten and
// the file cut to its new length. A failure while overwriting is the one road on which the
// target can be left partly written. Answers the file's new modification time.
Result<std::uint64_t> write_in_place(const fs::path& target, std::span<const std::uint8_t> bytes,
                                     WriteSystem& system, std::optional<std::uint64_t> expected) {
  bool existed = modified_time(target).has_value();
  Descriptor fd(system.open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  if (fd.get() < 0) return io_problem(errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return io_problem(errno);
  if (!S_ISREG(info.st_mode)) return Problem::io("Not a regular file.");
  // Another program's save since the guard looked is kept; a file this open made is no such save.
  if (expected && existed && milliseconds(info.st_mtim) != *expected) return Problem::changed();
  auto old_size = static_cast<std::size_t>(info.st_size);
  if (bytes.size() > old_size) {
    if (system.fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
      return io_problem(errno);
    if (!write_at(system, fd.get(), static_cast<off_t>(old_size), bytes.subspan(old_size))) {
      int error = errno;
      (void)::ftruncate(fd.get(), static_cast<off_t>(old_size));
      return io_problem(error);
    }
  }
  if (!write_at(system, fd.get(), 0, bytes.first(std::min(bytes.size(), old_size)))) return io_problem(errno);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || system.fsync(fd.get()) != 0)
    return io_problem(errno);
  if (::fstat(fd.get(), &info) != 0) return io_problem(errno);
  if (fd.close() != 0) return io_problem(errno);
  return milliseconds(info.st_mtim);
}

// Makes the rename itself durable. Some file systems cannot flush a folder; that is no failure.
Result<void> flush_folder(const fs::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return io_problem(errno);
  return {};
}

Result<std::uint64_t> write_guarded(const fs::path& path, std::span<const std::uint8_t> bytes,
                                    std::optional<std::uint64_t> expected) {
  if (auto refused = refuse_path(path)) return *refused;
  auto resolved = resolve_target(path);
  if (!resolved) return resolved.problem();
  const fs::path& target = resolved.value();
  if (expected) {
    auto modified = modified_time(target);
    if (modified && *modified != *expected) return Problem::changed();
  }
  return write_safely(target, bytes, posix_write_system(), expected);
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Moves a finished copy to its name, never over something that holds the name already: `EEXIST`
// then. Answers 0 or the system's error.
int move_without_replacing(const fs::path& from, const fs::path& to, bool is_folder) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without that kind of rename. A file gets a second name and loses the first,
  // which fails on a name that is taken; where files have one name only, and for a folder, it
  // is moved when nothing holds the name.
  if (!is_folder) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return 0;
    }
    if (errno == EEXIST) return EEXIST;
  }
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies a file's contents and permission bits to a new file; `EEXIST` when the name is taken,
// so that a name is never reused between looking and writing. The copy is written under a
// temporary name beside its own and takes its name only once it is whole and on the disk, so a
// copy cut short (the program killed, the power gone) never passes for a copy of the document.
Result<void> copy_one_file(const fs::path& source, const fs::path& target) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return io_problem(errno);
  struct stat info;
  if (::fstat(in.get(), &info) != 0) return io_problem(errno);
  if (!S_ISREG(info.st_mode)) return Problem::io("Not a regular file.");
  struct stat taken;
  if (::lstat(target.c_str(), &taken) == 0) return io_problem(EEXIST);
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = target.parent_path() / temporary_name(target.filename().string(), ::getpid(), attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return io_problem(errno);
  Descriptor out(fd);
  auto fail = [&](int error) {
    out.close();
    ::unlink(temporary.c_str());
    return io_problem(error);
  };
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    if (!write_all(posix_write_system(), out.get(), {buffer.data(), static_cast<std::size_t>(got)})) return fail(errno);
  }
  if (::fchmod(out.get(), info.st_mode & 07777) != 0 || ::fsync(out.get()) != 0) return fail(errno);
  if (out.close() != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return io_problem(error);
  }
  if (int error = move_without_replacing(temporary, target, false); error != 0) {
    ::unlink(temporary.c_str());
    return io_problem(error);
  }
  if (auto flushed = flush_folder(target.parent_path()); !flushed) return flushed.problem();
  return {};
}

// Copies the entries of a folder into an existing empty folder: sub-folders recursively, files
// with their contents and permission bits. Every link is copied as the link it is: it is never
// followed into a folder, so a link that points above itself cannot make the copy endless, and
// a link to a file elsewhere never puts that file's contents into the copies folder. Pipes, sockets and devices have no place in a document and
// are left out.
Result<void> copy_folder_entries(const fs::path& source, const fs::path& target) {
  std::error_code error;
  fs::directory_iterator entries(source, error);
  if (error) return io_problem(error.value());
  for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) return io_problem(error.value());
    const fs::path& from = entries->path();
    fs::path to = target / from.filename();
    struct stat own;
    if (::lstat(from.c_str(), &own) != 0) return io_problem(errno);
    if (S_ISDIR(own.st_mode)) {
      if (::mkdir(to.c_str(), 0700) != 0) return io_problem(errno);
      if (auto copied = copy_folder_entries(from, to); !copied) return copied;
      if (::chmod(to.c_str(), own.st_mode & 07777) != 0) return io_problem(errno);
    } else if (S_ISLNK(own.st_mode)) {
      fs::path link = fs::read_symlink(from, error);
      if (error) return io_problem(error.value());
      if (::symlink(link.c_str(), to.c_str()) != 0) return io_problem(errno);
    } else if (S_ISREG(own.st_mode)) {
      if (auto copied = copy_one_file(from, to); !copied) return copied;
    }
  }
  return {};
}

}  // namespace

void to_json(nlohmann::json& out, const ReadFile& file) {
  out = {{"text", file.text}, {"modified", file.modified}, {"encoding", file.encoding}};
}

int WriteSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t WriteSystem::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int WriteSystem::fsync(int fd) { return ::fsync(fd); }
int WriteSystem::fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
int WriteSystem::rename(const char* from, const char* to) { return ::rename(from, to); }

WriteSystem& posix_write_system() {
  static WriteSystem system;
  return system;
}

std::optional<std::uint64_t> modified_time(const fs::path& path) {
  struct stat info;
  if (!is_usable(path) || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return milliseconds(info.st_mtim);
}

std::optional<Problem> refuse_path(const fs::path& path) {
  if (!is_usable(path)) return io_problem(EINVAL);
  // A relative path would be taken from the program's working folder, which no user chose.
  if (!path.is_absolute()) return Problem::io("The path is not absolute.");
  return std::nullopt;
}

Result<fs::path> resolve_target(const fs::path& path) {
  if (!is_usable(path)) return io_problem(EINVAL);
  if (auto resolved = real_path(path)) return *resolved;
  // A loop of links, or a chain longer than the system follows, has no file at its end; writing
  // a file in its place would break the links.
  if (errno == ELOOP) return io_problem(ELOOP);
  // The file does not exist yet. Follow a dangling link to the file it names, so that a link
  // stays a link, and resolve the folder, so that two spellings of one new file agree.
  fs::path current = path;
  for (int hop = 0;; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) break;
    if (hop == kMostLinks) return io_problem(ELOOP);
    fs::path link = fs::read_symlink(current, error);
    if (error) return path;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  fs::path folder = current.parent_path();
  if (folder.empty()) return current;
  if (auto resolved = real_path(folder)) return *resolved / current.filename();
  return current;
}

fs::path resolve_path(const fs::path& path) {
  auto resolved = resolve_target(path);
  return resolved ? resolved.value() : path;
}

Result<ReadFile> read_file(const fs::path& path) {
  auto opened = read_whole_file(path);
  if (!opened) return opened.problem();
  auto decoded = decode_text(opened.value().content);
  if (!decoded) return decoded.problem();
  return ReadFile{std::move(decoded.value().text), opened.value().modified, std::move(decoded.value().encoding)};
}

Result<std::uint64_t> write_file(const fs::path& path, std::string_view text, std::optional<std::uint64_t> expected,
                                 std::optional<std::string> encoding) {
  auto bytes = encode_text(text, encoding.value_or("utf-8"));
  if (!bytes) return bytes.problem();
  return write_guarded(path, bytes.value(), expected);
}

Result<bridge::Bytes> read_bytes(const fs::path& path) {
  auto opened = read_whole_file(path);
  if (!opened) return opened.problem();
  bridge::Bytes out = std::move(opened.value().content);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(opened.value().modified >> (8 * i)));
  return out;
}

Result<std::uint64_t> write_bytes(const bridge::Call& call) {
  if (!call.body) return Problem::io("No bytes to write.");
  auto header = call.headers.find("path");
  if (header == call.headers.end()) return Problem::io("No path to write to.");
  const std::string& encoded = header->second;
  bool is_ascii = std::all_of(encoded.begin(), encoded.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  auto path = is_ascii ? lib::percent_decode(encoded) : std::nullopt;
  if (!path || !is_utf8({reinterpret_cast<const std::uint8_t*>(path->data()), path->size()}))
    return Problem::io("No path to write to.");
  std::optional<std::uint64_t> expected;
  if (auto given = call.headers.find("expected"); given != call.headers.end()) expected = decimal(given->second);
  return write_guarded(fs::path(*path), *call.body, expected);
}

std::optional<std::string> bundle_text_file(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<std::string> chosen;
  for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) break;
    std::string name = entries->path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.size() < 5 || !lower.starts_with("text.")) continue;
    std::error_code kind_error;
    if (!fs::is_regular_file(entries->path(), kind_error)) continue;
    if (name == "text.md") return name;
    if (!chosen || name.size() < chosen->size()) chosen = name;
  }
  return chosen.value_or("text.md");
}

std::optional<Location> document_file_location(const fs::path& path) {
  if (refuse_path(path)) return std::nullopt;
  auto resolved = real_path(path);
  if (!resolved) return std::nullopt;
  std::error_code error;
  if (fs::is_directory(*resolved, error)) {
    auto name = bundle_text_file(*resolved);
    if (!name) return std::nullopt;
    return Location{*resolved, *name};
  }
  if (!resolved->has_parent_path() || !resolved->has_filename()) return std::nullopt;
  return Location{resolved->parent_path(), resolved->filename().string()};
}

std::optional<std::uint64_t> file_modified(const fs::path& path) {
  auto location = document_file_location(path);
  if (!location) return std::nullopt;
  return modified_time(location->folder / location->name);
}

// Whether another program changed the target since the caller last saw it: it exists with
// another modification time. A target that is gone is no change that a save could overwrite.
static bool is_changed_since(const fs::path& target, std::optional<std::uint64_t> expected) {
  if (!expected) return false;
  auto modified = modified_time(target);
  return modified && *modified != *expected;
}

Result<std::uint64_t> write_safely(const fs::path& target, std::span<const std::uint8_t> bytes, WriteSystem& system,
                                   std::optional<std::uint64_t> expected) {
  if (auto refused = refuse_path(target)) return *refused;
  struct stat before;
  bool existed = ::stat(target.c_str(), &before) == 0;
  if (!existed && errno == ELOOP) return io_problem(ELOOP);
  if (existed) {
    if (S_ISDIR(before.st_mode)) return Problem::folder();
    // Replacing a pipe, a device or a socket with a regular file would break whoever uses it.
    if (!S_ISREG(before.st_mode)) return Problem::io("Not a regular file.");
    // A file the user may not write is refused as writing it directly would be, although its
    // folder would let a new file be moved over it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return io_problem(errno);
  }
  fs::path folder = target.parent_path();
  std::string target_name = target.filename().string();
  if (target_name.empty()) return io_problem(EISDIR);
  remove_abandoned_temporaries(folder, target_name);

  fs::path temporary;
  int fd = -1;
  // A temporary name already taken (a write of the same file that overlaps, or one left by a
  // process that is still running) is neither followed nor removed: the next number is tried.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder / temporary_name(target_name, ::getpid(), attempt);
    fd = system.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    if (!is_refused_for_permission(error)) return io_problem(error);
    return write_in_place(target, bytes, system, expected);
  }
  Descriptor file(fd);
  auto remove_temporary = [&] {
    file.close();
    ::unlink(temporary.c_str());
  };
  auto give_up = [&](int error) {
    remove_temporary();
    return io_problem(error);
  };
  if (!write_all(system, file.get(), bytes)) return give_up(errno);
  if (existed) {
    // A replaced file keeps its owner and group. Where the system does not let this user give
    // them to the new file, the file is written in place instead, which keeps them by itself.
    if ((before.st_uid != ::geteuid() || before.st_gid != ::getegid()) &&
        ::fchown(file.get(), before.st_uid, before.st_gid) != 0) {
      remove_temporary();
      return write_in_place(target, bytes, system, expected);
    }
    if (::fchmod(file.get(), before.st_mode & 07777) != 0) return give_up(errno);
  }
  if (system.fsync(file.get()) != 0) return give_up(errno);
  // The time is taken from the file before it moves: it is the time the target will have, and
  // reading it afterwards could fail although the data is safely on disk.
  struct stat written;
  if (::fstat(file.get(), &written) != 0) return give_up(errno);
  if (file.close() != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return io_problem(error);
  }
  // Writing and flushing a large file takes a while: another program may have saved the
  // document meanwhile, and moving over its file would lose its words without a word.
  if (is_changed_since(target, expected)) {
    ::unlink(temporary.c_str());
    return Problem::changed();
  }
  if (system.rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return io_problem(error);
  }
  if (auto flushed = flush_folder(folder); !flushed) return flushed.problem();
  return milliseconds(written.st_mtim);
}

// The folders that creating `folder` with its parents would make, the outermost first.
std::vector<fs::path> missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
    if (fs::symlink_status(at, error).type() != fs::file_type::not_found) break;
    missing.insert(missing.begin(), at);
  }
  return missing;
}

namespace {

// Removes what copies cut short by a kill left in the copies folder: the temporary files and
// folders a copy is written under, and only those whose process is gone.
void remove_abandoned_copies(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> abandoned;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    constexpr std::string_view kEnding = ".saving";
    if (!name.starts_with('.') || !name.ends_with(kEnding)) continue;
    // The copy's own name is what stands before the process id (and the attempt, if any).
    std::string rest = name.substr(1, name.size() - 1 - kEnding.size());
    for (int numbers = 1; numbers <= 2; ++numbers) {
      auto dot = rest.rfind('.');
      if (dot == std::string::npos) break;
      rest.resize(dot);
      auto writer = temporary_writer(name, rest);
      if (!writer) continue;
      if (!is_running(*writer)) abandoned.push_back(it->path());
      break;
    }
  }
  for (const auto& path : abandoned) {
    if (fs::is_symlink(path, error)) continue;
    fs::remove_all(path, error);
  }
}

}  // namespace

Result<void> keep_copy(const fs::path& path, std::string_view name) {
  if (auto refused = refuse_path(path)) return *refused;
  if (!is_copy_name(name)) return Problem::io("No valid name for the copy.");
  fs::path document = resolve_path(path);
  auto place = copy_place(document);
  if (!place) return Problem::io("No folder for the copies.");
  struct stat info;
  if (::stat(document.c_str(), &info) != 0) return io_problem(errno);
  bool is_folder = S_ISDIR(info.st_mode);
  std::vector<fs::path> made = missing_folders(place->folder);
  // A copy that fails takes the folders it made with it, innermost first; rmdir leaves a
  // folder that something else has meanwhile put a file into.
  auto unmake = [&](Result<void> failed) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
    return failed;
  };
  std::error_code error;
  fs::create_directories(place->folder, error);
  if (error) return unmake(io_problem(error.value()));
  remove_abandoned_copies(place->folder);
  for (std::uint64_t n = 1;; ++n) {
    fs::path target = place->folder / copy_file_name(name, n, place->extension);
    if (is_folder) {
      // Filled under a temporary name and then given its own, like a file's copy.
      struct stat taken;
      if (::lstat(target.c_str(), &taken) == 0) continue;
      fs::path temporary = place->folder / temporary_name(target.filename().string(), ::getpid(), 0);
      fs::remove_all(temporary, error);
      if (::mkdir(temporary.c_str(), 0700) != 0) return unmake(io_problem(errno));
      auto copied = copy_folder_entries(document, temporary);
      if (copied && ::chmod(temporary.c_str(), info.st_mode & 07777) != 0) copied = io_problem(errno);
      if (copied) {
        int moved = move_without_replacing(temporary, target, true);
        if (moved == EEXIST) {
          fs::remove_all(temporary, error);
          continue;
        }
        if (moved != 0) copied = io_problem(moved);
      }
      if (!copied) {
        fs::remove_all(temporary, error);
        return unmake(copied);
      }
      if (auto flushed = flush_folder(place->folder); !flushed) return flushed.problem();
      return copied;
    }
    auto copied = copy_one_file(document, target);
    if (!copied && copied.problem() == io_problem(EEXIST)) continue;
    if (!copied) return unmake(copied);
    return copied;
  }
}

}  // namespace file::save
