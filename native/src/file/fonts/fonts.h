#pragma once
// The host's font commands: the installed families for the font menus, the weights of a
// family, the file of one face ready to embed in a PDF, and static instances of variable fonts.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "file/fonts/classify.h"
#include "file/fonts/database.h"
#include "file/fonts/font_check.h"

namespace file::fonts {

/// An installed family for the font menus.
struct FontFamily {
  std::string family;
  bool isMonospace = false;
  std::string kind;
  bool operator==(const FontFamily&) const = default;
};

void to_json(nlohmann::json& out, const FontFamily& family);

/// One entry per family, sorted by the lower-case name; hidden families (a name that begins
/// with ".") and the interface family, which the menus offer apart, are left out.
std::vector<FontFamily> list_fonts(const FontDatabase& database, std::string_view interface_family);

/// The distinct weights of the family's upright faces, ascending; a variable face gives each
/// hundred its weight axis spans.
std::vector<std::uint16_t> font_weights(const FontDatabase& database, std::string_view family);

/// The outcome of `font_file`: the bytes, or why there are none.
struct FontFile {
  enum class Failure { None, NotFound, Refused, Unreadable };
  Failure failure = Failure::None;
  Bytes bytes;
  /// The check's problem (Refused) or the system's text of the read error (Unreadable).
  std::string detail;
};

/// The best face of exactly that family at the weight and style, checked for embedding.
FontFile font_file(const FontDatabase& database, std::string_view family, std::uint16_t weight, bool italic);

/// The largest font file `instance_font` takes.
inline constexpr std::size_t max_instance_bytes = 64u << 20;

/// The weight header of `instance_font`: an unsigned 16-bit decimal, with a "+" allowed in
/// front; 400 when absent or not such a number.
std::uint16_t instance_weight(const std::map<std::string, std::string>& headers);

/// A static instance of the first face of a font file at the weight, or the problem's text.
Checked instance_font(std::span<const std::uint8_t> bytes, std::uint16_t weight);

}  // namespace file::fonts
