/*
 * Checks the conversions behind a window's looks: a theme text to a choice, a packed colour or
 * three fractions to a "#rrggbb" text, and a flag to a caption grey.
 */
#include "window/appearance/appearance.h"

#include <gtest/gtest.h>

#include <limits>

namespace ap = window::appearance;

TEST(Appearance, ThemeChoiceFollowsTheSystemForAnyOtherText) {
  EXPECT_EQ(ap::theme_choice("dark"), ap::ThemeChoice::Dark);
  EXPECT_EQ(ap::theme_choice("light"), ap::ThemeChoice::Light);
  // The match is exact: "Dark" with a capital falls back to System just as an absent text does.
  for (std::optional<std::string> other : {std::optional<std::string>{}, std::optional<std::string>{"Dark"},
                                           std::optional<std::string>{"auto"}, std::optional<std::string>{""}})
    EXPECT_EQ(ap::theme_choice(other), ap::ThemeChoice::System);
}

TEST(Appearance, AccentTextTakesRedGreenBlueAndDropsAlpha) {
  EXPECT_EQ(ap::accent_text(0xC40078D7u), "#0078d7");
  EXPECT_EQ(ap::accent_text(0x00FF0000u), "#ff0000");
}

TEST(Appearance, AccentOfFractionsIsNoneOutsideTheRange) {
  // 120/255 and 215/255 scale back to 120 and 215, which are 78 and d7 in hex.
  EXPECT_EQ(ap::accent_of_fractions(0.0, 120.0 / 255, 215.0 / 255), "#0078d7");
  EXPECT_EQ(ap::accent_of_fractions(-1, -1, -1), std::nullopt);
  EXPECT_EQ(ap::accent_of_fractions(1.5, 0, 0), std::nullopt);
  // NaN compares false with both bounds, so a plain "below 0 or above 1" test would let it
  // through.
  EXPECT_EQ(ap::accent_of_fractions(std::numeric_limits<double>::quiet_NaN(), 0, 0), std::nullopt);
}

TEST(Appearance, CaptionGreys) {
  EXPECT_EQ(ap::caption_grey(true), 27);
  EXPECT_EQ(ap::caption_grey(false), 255);
}
