#pragma once
// The host's file commands: text with its encoding, raw bytes, the modification time as a
// conflict token, the safe replacement of a document through a temporary file, and backup copies.
// Each call stands alone; nothing here keeps state between calls.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "file/save/problem.h"
#include "bridge/call.h"

namespace file::save {

/// What `read_file` answers: the text, the file's modification time and the detected encoding.
struct ReadFile {
  std::string text;
  std::uint64_t modified = 0;
  std::string encoding;
  bool operator==(const ReadFile&) const = default;
};

void to_json(nlohmann::json& out, const ReadFile& file);

/// Reads a text file and detects its encoding. `folder` for a folder, `notText` when the bytes
/// are text in none of the four encodings, `io` when it cannot be read.
Result<ReadFile> read_file(const std::filesystem::path& path);

/// Encodes the text ("utf-8" when no encoding is given), resolves the path through links,
/// answers `changed` when `expected` is given and the file exists with another modification
/// time, and otherwise replaces the file safely. Answers the new modification time.
Result<std::uint64_t> write_file(const std::filesystem::path& path, std::string_view text,
                                 std::optional<std::uint64_t> expected, std::optional<std::string> encoding);

/// The file's bytes followed by its modification time as 8 little-endian bytes.
Result<bridge::Bytes> read_bytes(const std::filesystem::path& path);

/// Writes a call's raw body to the path in its percent-encoded `path` header, guarded by the
/// decimal `expected` header when there is one. Answers the new modification time.
Result<std::uint64_t> write_bytes(const bridge::Call& call);

/// The modification time of a document's text file (the file, or a TextBundle's text file);
/// none when there is no such file or its metadata cannot be read.
std::optional<std::uint64_t> file_modified(const std::filesystem::path& path);

/// Copies a document (a file, or a TextBundle folder with everything in it) into its copies
/// folder under `name` plus the document's extension, numbered " 2", " 3" … when taken.
/// A failed copy leaves nothing behind.
Result<void> keep_copy(const std::filesystem::path& path, std::string_view name);

/// The folder and file name that hold a document's text.
struct Location {
  std::filesystem::path folder;
  std::string name;
};

/// For a file: its folder and name; for a folder (a TextBundle): the folder and its text file's
/// name. Resolved through links first; none when it cannot be resolved or listed.
std::optional<Location> document_file_location(const std::filesystem::path& path);

/// The name of a TextBundle's text file: "text.md" when present, else the shortest file name
/// beginning with "text." (without case), else "text.md". None when the folder cannot be listed.
std::optional<std::string> bundle_text_file(const std::filesystem::path& folder);

/// Why a path that a command received cannot be used: not absolute (it would be taken from the
/// program's working folder), empty or holding a NUL. None when it can be used.
std::optional<Problem> refuse_path(const std::filesystem::path& path);

/// The path through its links to its final file; a file not made yet resolves to the place
/// where it would be made. A loop of links, or a chain longer than the system follows, answers
/// the system's "too many levels of symbolic links".
Result<std::filesystem::path> resolve_target(const std::filesystem::path& path);

/// As `resolve_target`, but a path that cannot be resolved stays as it was given.
std::filesystem::path resolve_path(const std::filesystem::path& path);

/// A file's modification time in whole milliseconds since 1970 (0 before it), read through
/// links; none when its metadata cannot be read.
std::optional<std::uint64_t> modified_time(const std::filesystem::path& path);

/// The system calls that a safe write makes on its files; tests replace them to make a disk
/// fill up or a folder refuse a new file.
class WriteSystem {
 public:
  virtual ~WriteSystem() = default;
  /// Opens a file for writing as `open(2)` does with these flags; -1 with `errno` on failure.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  /// Reserves room for a file as `fallocate(2)` does.
  virtual int fallocate(int fd, int mode, off_t offset, off_t length);
  virtual int rename(const char* from, const char* to);
};

/// The plain POSIX calls.
WriteSystem& posix_write_system();

/// Replaces the target, an absolute path, with the bytes: a temporary file beside it is written,
/// flushed, given the target's owner, group and permission bits and moved over it, and the
/// folder is flushed. Temporary files of the same target left by killed saves are removed
/// first. Only when the folder refuses a new file for lack of permission, or the owner cannot
/// be carried over, is the target written in place, after the room for the new bytes has been
/// reserved. A folder, a pipe, a device, a socket, a loop of links and a file the user may not
/// write are refused. On any failure but one while overwriting in place the target stays as it
/// was and no temporary file is left. With `expected`, a target whose modification time differs
/// from it when the new bytes are about to take its place (another program saved it meanwhile)
/// is left as it is and the answer is `changed`. Answers the target's new modification time.
Result<std::uint64_t> write_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   WriteSystem& system = posix_write_system(),
                                   std::optional<std::uint64_t> expected = std::nullopt);

}  // namespace file::save
