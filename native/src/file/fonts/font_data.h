#pragma once
// Reading one face of a font file: single fonts, collections and WOFF/WOFF2 web fonts, parsed
// by FreeType, which checks every offset. A face is seen as its table directory: which tables
// it has and the bytes of each.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace file::fonts {

using Bytes = std::vector<std::uint8_t>;

/// A four-letter table tag as the big-endian number the font file stores.
constexpr std::uint32_t tag_of(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

/// How a font file holds its faces, from its first four bytes.
enum class Container { Single, Collection, WebFont, Unknown };

Container container_of(std::span<const std::uint8_t> bytes);

/// One axis of a variable font's `fvar` table, in user units.
struct Axis {
  std::uint32_t tag = 0;
  double minimum = 0;
  double fallback = 0;
  double maximum = 0;
};

/// One face of a font file, open for reading its tables. Not shared between threads.
class FaceData {
 public:
  /// Opens a face of bytes in memory; the bytes must outlive the face. Answers the reader's
  /// description of the failure when the bytes are no font or hold no such face.
  static std::variant<FaceData, std::string> open(std::span<const std::uint8_t> bytes, unsigned index);
  /// Opens a face of a file on disk, reading only what is asked for.
  static std::variant<FaceData, std::string> open(const std::filesystem::path& path, unsigned index);

  FaceData(FaceData&&) noexcept;
  FaceData& operator=(FaceData&&) noexcept;
  ~FaceData();

  /// The tags of the face's tables in directory order; empty when they cannot be listed.
  std::vector<std::uint32_t> tags() const;
  bool has(std::uint32_t tag) const;
  /// The bytes of one table; none when the face has no such table or it cannot be read.
  std::optional<Bytes> table(std::uint32_t tag) const;
  /// The axes of the face's `fvar` table; empty for a static font.
  std::vector<Axis> axes() const;

 private:
  struct Handles;
  explicit FaceData(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

/// The axes of an `fvar` table; a table too short for what it claims gives the axes that fit.
std::vector<Axis> parse_axes(std::span<const std::uint8_t> fvar);

/// Big-endian readers that answer 0 past the end of the data.
std::uint16_t read_u16(std::span<const std::uint8_t> data, std::size_t at);
std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at);

}  // namespace file::fonts
