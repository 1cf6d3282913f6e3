#pragma once
// Whether one face of a font file can go into a PDF, and the bytes to embed when it can: a
// standalone font for a member of a collection or a web font, and a static instance of a
// variable font pinned at the asked weight.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "file/fonts/font_data.h"

namespace file::fonts {

/// Why a face cannot go into a PDF: the fixed texts the user reads inside a longer message.
namespace problems {
inline constexpr const char* licence = "its licence does not allow embedding";
inline constexpr const char* bitmaps = "it has bitmaps only";
inline constexpr const char* outlines = "it has no outlines";
inline constexpr const char* tables = "its tables could not be read";
}  // namespace problems

/// The bytes to embed, or the problem (one of `problems`, or the reader's or writer's own text).
using Checked = std::variant<Bytes, std::string>;

/// Checks a face for embedding and answers the bytes to embed. A variable font becomes a
/// static instance at `weight`; with `synthetic_italic` its italic and slant axes are set too.
Checked check_font_for_pdf(std::span<const std::uint8_t> bytes, unsigned index, std::uint16_t weight,
                           bool synthetic_italic);

/// The value each axis is pinned at in a static instance, clamped to the axis.
double axis_value(const Axis& axis, std::uint16_t weight, bool synthetic_italic);

}  // namespace file::fonts
