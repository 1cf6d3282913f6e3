/*
 * Maps theme text to a choice and colours to "#rrggbb" text, in functions that depend on their
 * arguments alone and keep no state.
 */
#include "window/appearance/appearance.h"

#include <cmath>
#include <cstdio>

namespace window::appearance {

ThemeChoice theme_choice(const std::optional<std::string>& theme) {
  if (theme == "dark") return ThemeChoice::Dark;
  if (theme == "light") return ThemeChoice::Light;
  return ThemeChoice::System;
}

std::string accent_text(std::uint32_t colour) {
  // Seven characters and the closing zero fill the buffer exactly; the masks keep each part to two
  // digits and drop bits above 23.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", (colour >> 16) & 0xffu, (colour >> 8) & 0xffu, colour & 0xffu);
  return text;
}

std::optional<std::string> accent_of_fractions(double red, double green, double blue) {
  for (double part : {red, green, blue})
    if (!std::isfinite(part) || part < 0.0 || part > 1.0) return std::nullopt;
  // Rounds to the nearest step: 0.5 gives 127.5, hence 128, written "80". The range check above
  // keeps the result within 0–255.
  auto byte = [](double part) { return static_cast<std::uint32_t>(std::lround(part * 255.0)); };
  return accent_text((byte(red) << 16) | (byte(green) << 8) | byte(blue));
}

int caption_grey(bool dark) { return dark ? 27 : 255; }

}  // namespace window::appearance
