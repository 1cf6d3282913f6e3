/*
 * Loads a whole file into memory and answers each failure it detects with an empty vector, so
 * callers cannot tell the reasons apart.
 */
#include "file/web/own_heif.h"

#include <fstream>
#include <iterator>

namespace file::web {

std::vector<std::uint8_t> own_heif(const std::filesystem::path& config_dir) {
  if (config_dir.empty()) return {};
  auto path = config_dir / "libheif.wasm";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  auto size = std::filesystem::file_size(path, error);
  // Checked before reading, so memory is not filled first; exactly 67,108,864 bytes still passes.
  if (error || size > kOwnHeifLimit) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return bytes;
}

}  // namespace file::web
