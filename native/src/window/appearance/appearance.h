#pragma once
// The window theme and colours that the host sets for its interface, without any window system.

#include <cstdint>
#include <optional>
#include <string>

namespace window::appearance {

enum class ThemeChoice { Light, Dark, System };

/// "dark" and "light" choose a theme; any other text, or none, follows the system.
ThemeChoice theme_choice(const std::optional<std::string>& theme);

/// A packed colour's red (bits 16–23), green (8–15) and blue (0–7) as "#rrggbb", lower case.
std::string accent_text(std::uint32_t colour);

/// The desktop's accent colour given as three fractions; none when any lies outside 0–1,
/// which is how the desktop says it has no accent.
std::optional<std::string> accent_of_fractions(double red, double green, double blue);

/// The grey a new window's caption and background take before its interface paints.
int caption_grey(bool dark);

}  // namespace window::appearance
