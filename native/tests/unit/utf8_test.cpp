/*
 * Checks how UTF-8 is decoded, encoded, validated and repaired. One table of byte strings drives
 * decoding and validation, and the rows that yield a character are also encoded back to the same
 * bytes. A second test covers what repair puts in place of malformed input.
 */
#include "lib/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ReadsWellFormedCharactersAndRefusesTheRest) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<char32_t> character;
  };
  const Case cases[] = {
      {"ascii", "a", U'a'},
      {"nul", std::string(1, '\0'), U'\0'},
      {"two bytes", "\xC3\xA9", U'\u00E9'},
      {"three bytes", "\xE2\x82\xAC", U'\u20AC'},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600'},
      {"last character", "\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
      {"overlong two", "\xC0\x80", std::nullopt},
      {"overlong three", "\xE0\x80\xAF", std::nullopt},
      {"overlong four", "\xF0\x8F\xBF\xBF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"no such lead", "\xF8\x88\x80\x80\x80", std::nullopt},
      {"stray continuation", "\x80", std::nullopt},
      {"cut short", "\xE2\x82", std::nullopt},
      {"continuation missing", "\xE2" "a" "\xAC", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::size_t at = 0;
    EXPECT_EQ(lib::utf8::next(c.bytes, at), c.character);
    // A refusal leaves the position alone: the euro sign moves it from 0 to 3, while its first two
    // bytes by themselves leave it at 0.
    EXPECT_EQ(at, c.character ? c.bytes.size() : 0u);
    EXPECT_EQ(lib::utf8::is_valid("plain ascii before " + c.bytes), c.character.has_value());
    if (c.character) {
      std::string written;
      lib::utf8::append(written, *c.character);
      EXPECT_EQ(written, c.bytes);
    }
  }
}

TEST(Utf8, RepairsEachStrayByteWithAReplacementCharacter) {
  EXPECT_EQ(lib::utf8::repaired("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(lib::utf8::repaired("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(lib::utf8::repaired("\xE2\x82"), "\uFFFD\uFFFD");
  // Repair counts bytes, not broken sequences: the three bytes of a surrogate become three marks,
  // and the "!" after them is kept.
  EXPECT_EQ(lib::utf8::repaired("\xED\xA0\x80!"), "\uFFFD\uFFFD\uFFFD!");
}

}  // namespace
