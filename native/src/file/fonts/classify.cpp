/*
 * Sorts a font face into a rough kind by trying its evidence in a fixed order, where the first
 * answer wins. Symbol signs come first, then words in the family name, then the family class of
 * the OS/2 table, and PANOSE only when that class is 0. A face with a missing or short OS/2 table
 * is Other, whatever its name says.
 */
#include "file/fonts/classify.h"

namespace file::fonts {

std::string to_string(FontKind kind) {
  switch (kind) {
    case FontKind::Serif: return "serif";
    case FontKind::Sans: return "sans";
    case FontKind::Symbol: return "symbol";
    case FontKind::Other: break;
  }
  return "other";
}

namespace {

/// Whether the cmap table has a Windows symbol encoding record (platform 3, encoding 0);
/// only records that lie inside the table count.
bool has_symbol_encoding(const Bytes& cmap) {
  std::size_t count = read_u16(cmap, 2);
  // Records of 8 bytes follow a 4-byte header, and only the first 4 bytes of each are read. The
  // second record (i = 1) therefore needs a table of at least 4 + 8 + 4 = 16 bytes.
  for (std::size_t i = 0; i < count && 4 + i * 8 + 4 <= cmap.size(); ++i) {
    if (read_u16(cmap, 4 + i * 8) == 3 && read_u16(cmap, 4 + i * 8 + 2) == 0) return true;
  }
  return false;
}

/// "Sans" or "Serif"/"Roman" as a whole word of the name, with its case.
std::optional<FontKind> kind_of_name(std::string_view name) {
  bool is_serif = false;
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t start = name.find_first_not_of(" \t\n\r\f\v", at);
    if (start == std::string_view::npos) break;
    std::size_t end = name.find_first_of(" \t\n\r\f\v", start);
    std::string_view word = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Sans wins at once, while Serif is only remembered, so a name holding both words is Sans in
    // either order.
    if (word == "Sans") return FontKind::Sans;
    if (word == "Serif" || word == "Roman") is_serif = true;
    at = end == std::string_view::npos ? name.size() : end;
  }
  if (is_serif) return FontKind::Serif;
  return std::nullopt;
}

}  // namespace

FontKind classify_face(const FaceData& face, std::string_view primary_name) {
  if (auto cmap = face.table(tag_of("cmap")); cmap && has_symbol_encoding(*cmap)) return FontKind::Symbol;
  if (face.has(tag_of("CBDT")) || face.has(tag_of("sbix"))) return FontKind::Symbol;
  auto os2 = face.table(tag_of("OS/2"));
  if (!os2 || os2->size() < 42) return FontKind::Other;
  // Byte 30 is the high byte of the family class, and the ten PANOSE bytes start at 32, hence the
  // minimum size of 42.
  int family_class = (*os2)[30];
  int panose_family = (*os2)[32];
  int panose_serif = (*os2)[33];
  if (family_class == 12 || panose_family == 5) return FontKind::Symbol;
  if (auto named = kind_of_name(primary_name)) return *named;
  if (family_class >= 1 && family_class <= 7) return FontKind::Serif;
  if (family_class == 8) return FontKind::Sans;
  if (family_class != 0) return FontKind::Other;
  if (panose_family != 2) return FontKind::Other;
  if (panose_serif >= 2 && panose_serif <= 10) return FontKind::Serif;
  if (panose_serif >= 11 && panose_serif <= 15) return FontKind::Sans;
  return FontKind::Other;
}

}  // namespace file::fonts
