/*
 * Reads big-endian font data and wraps a FreeType face so that callers see plain tables.
 * FaceData::open fills a Handles with a FreeType library and a face, then passes its ownership to
 * the FaceData it returns; on failure the Handles cleans up and the caller gets a text. Table
 * queries go through that one face, and axes() hands the raw fvar bytes to parse_axes, which needs
 * no FreeType.
 */
#include "file/fonts/font_data.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>

namespace file::fonts {

std::uint16_t read_u16(std::span<const std::uint8_t> data, std::size_t at) {
  // Checks at first and then subtracts, because at + 2 could wrap for a huge offset and pass the
  // test.
  if (at > data.size() || data.size() - at < 2) return 0;
  return std::uint16_t(data[at] << 8 | data[at + 1]);
}

std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at) {
  if (at > data.size() || data.size() - at < 4) return 0;
  return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
         std::uint32_t(data[at + 3]);
}

Container container_of(std::span<const std::uint8_t> bytes) {
  switch (read_u32(bytes, 0)) {
    case 0x00010000:
    case tag_of("OTTO"):
    case tag_of("true"):
    case tag_of("typ1"):
      return Container::Single;
    case tag_of("ttcf"):
      return Container::Collection;
    case tag_of("wOFF"):
    case tag_of("wOF2"):
      return Container::WebFont;
    default:
      return Container::Unknown;
  }
}

std::vector<Axis> parse_axes(std::span<const std::uint8_t> fvar) {
  std::vector<Axis> axes;
  std::size_t offset = read_u16(fvar, 4);
  std::size_t count = read_u16(fvar, 8);
  std::size_t size = read_u16(fvar, 10);
  // The fields read below take 20 bytes; a table too short to hold its header reads as size 0 and
  // leaves here with no axes.
  if (size < 20) return axes;
  // Values are signed 16.16 fixed point, so the cast to int32 keeps negatives: 0x02BC0000 gives
  // 700 and 0xFFF40000 gives -12.
  auto fixed = [&](std::size_t at) { return double(std::int32_t(read_u32(fvar, at))) / 65536.0; };
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = offset + i * size;
    if (at + 20 > fvar.size()) break;
    axes.push_back({read_u32(fvar, at), fixed(at + 4), fixed(at + 8), fixed(at + 12)});
  }
  return axes;
}

struct FaceData::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first: FT_Done_FreeType also frees the faces still open in its library, so the
  // other order would touch freed memory.
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

std::string describe(FT_Error error) {
  if (const char* text = FT_Error_String(error)) return std::string("the font file could not be read: ") + text;
  char code[16];
  std::snprintf(code, sizeof code, "0x%02x", unsigned(error));
  return std::string("the font file could not be read (error ") + code + ")";
}

}  // namespace

FaceData::FaceData(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
// Defaulted here and not in the header, since unique_ptr needs the full Handles type to delete it.
FaceData::FaceData(FaceData&&) noexcept = default;
FaceData& FaceData::operator=(FaceData&&) noexcept = default;
FaceData::~FaceData() = default;

std::variant<FaceData, std::string> FaceData::open(std::span<const std::uint8_t> bytes, unsigned index) {
  auto handles = std::make_unique<Handles>();
  if (FT_Error error = FT_Init_FreeType(&handles->library)) return describe(error);
  if (FT_Error error = FT_New_Memory_Face(handles->library, bytes.data(), FT_Long(bytes.size()), FT_Long(index),
                                          &handles->face)) {
    handles->face = nullptr;
    return describe(error);
  }
  return FaceData(std::move(handles));
}

std::variant<FaceData, std::string> FaceData::open(const std::filesystem::path& path, unsigned index) {
  auto handles = std::make_unique<Handles>();
  if (FT_Error error = FT_Init_FreeType(&handles->library)) return describe(error);
  if (FT_Error error = FT_New_Face(handles->library, path.c_str(), FT_Long(index), &handles->face)) {
    // The destructor releases whatever face holds, so a failed open must leave it null.
    handles->face = nullptr;
    return describe(error);
  }
  return FaceData(std::move(handles));
}

std::vector<std::uint32_t> FaceData::tags() const {
  std::vector<std::uint32_t> tags;
  FT_ULong count = 0;
  // Index 0 with a null tag asks for the number of tables.
  if (FT_Sfnt_Table_Info(handles_->face, 0, nullptr, &count) != 0) return tags;
  for (FT_ULong i = 0; i < count; ++i) {
    FT_ULong tag = 0, length = 0;
    // Drops the tags gathered so far, so a caller never takes a partial list for the whole
    // directory.
    if (FT_Sfnt_Table_Info(handles_->face, FT_UInt(i), &tag, &length) != 0) return {};
    tags.push_back(std::uint32_t(tag));
  }
  return tags;
}

bool FaceData::has(std::uint32_t tag) const {
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(handles_->face, tag, 0, nullptr, &length) == 0;
}

std::optional<Bytes> FaceData::table(std::uint32_t tag) const {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(handles_->face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  Bytes bytes(length);
  // The first call got just the size. An empty table skips this one, since a length of 0 would ask
  // for the size again, and answers empty bytes, not none.
  if (length > 0 && FT_Load_Sfnt_Table(handles_->face, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
  return bytes;
}

std::vector<Axis> FaceData::axes() const {
  auto fvar = table(tag_of("fvar"));
  return fvar ? parse_axes(*fvar) : std::vector<Axis>{};
}

}  // namespace file::fonts
