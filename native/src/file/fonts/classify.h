#pragma once
// The rough kind of a face for the font menus, read from its cmap, OS/2 and colour tables.

#include <string>
#include <string_view>

#include "file/fonts/font_data.h"

namespace file::fonts {

/// "serif", "sans", "symbol" or "other".
enum class FontKind { Serif, Sans, Symbol, Other };

std::string to_string(FontKind kind);

/// The kind of a face, given its primary family name.
FontKind classify_face(const FaceData& face, std::string_view primary_name);

}  // namespace file::fonts
