#pragma once
// A replacement for the interface's built-in HEIC decoder code, read from the user's
// configuration folder.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace file::web {

/// The largest replacement read (64 MiB); a larger file is not used.
inline constexpr std::uintmax_t kOwnHeifLimit = 64ull * 1024 * 1024;

/// The bytes of "libheif.wasm" in `config_dir`; none when the folder is not known or the file is
/// missing, unreadable, empty or too large.
std::vector<std::uint8_t> own_heif(const std::filesystem::path& config_dir);

}  // namespace file::web
