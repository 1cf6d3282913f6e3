/*
 * Checks the interface words: choosing a language, looking up and filling in words, relabelling
 * after a change, and opening web addresses. The current language and the relabel steps outlive a
 * single call, so tests that change the language use a fixture that resets it, and the relabel
 * test takes its own steps out again. The address test needs no language, only a recording shell.
 */
#include "app/words/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_shell.h"

namespace {

using app::words::Params;

/// Puts the interface language back to English after each test.
class WordsTest : public ::testing::Test {
 protected:
  void TearDown() override { app::words::set_words_language("en"); }
};

// Only the part before "-" or "_" counts, in any letter case: "fr-FR" has no table and is passed
// over, then "de-CH" gives "de". Empty names are skipped too, and when nothing matches, or the
// list is empty, the answer is "en".
TEST(MatchLanguage, TakesTheFirstNameWithATable) {
  const std::vector<std::string> codes{"de", "en", "ja"};
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{"fr-FR", "de-CH"}, "de"},
      {{"ja_JP"}, "ja"},
      {{"EN-GB"}, "en"},
      {{"DE"}, "de"},
      {{}, "en"},
      {{"pt-BR"}, "en"},
      {{"", "-", "ja"}, "ja"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& n : c.names) shown += "[" + n + "]";
    EXPECT_EQ(app::words::match_language(c.names, codes), c.expected) << shown;
  }
}

TEST(WordMap, HoldsTheUiMemberOfEveryTable) {
  std::vector<std::string> codes;
  for (const auto& table : app::words::built_in_tables()) codes.emplace_back(table.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"de", "en", "ja"}));
  // The codes must come in the same order as the built-in tables, not merely be the same set.
  EXPECT_EQ(app::words::language_codes(), codes);
  for (const auto& [code, ui] : app::words::load_words()) {
    ASSERT_TRUE(ui.is_object()) << code;
    // Only `ui` is kept: its families, not the table's other members.
    EXPECT_TRUE(ui.contains("menu")) << code;
    EXPECT_FALSE(ui.contains("groups")) << code;
  }
  EXPECT_EQ(app::words::lookup_word("en", "menu.quit"), "Quit {app}");
  EXPECT_EQ(app::words::lookup_word("en", "outline"), "Outline");
  // A path that stops at a group without a word of its own finds nothing, and neither does one
  // that runs on past a word, as "menu.quit.more" does. An unknown language finds nothing either;
  // lookup does not fall back to English.
  EXPECT_EQ(app::words::lookup_word("en", "tableMenu.variable"), std::nullopt);
  EXPECT_EQ(app::words::lookup_word("en", "menu.quit.more"), std::nullopt);
  EXPECT_EQ(app::words::lookup_word("fr", "menu.quit"), std::nullopt);
}

// Placeholders are filled in a single pass. With family "{problem}" and problem "x", the inserted
// "{problem}" stays as text and only the template's own placeholder becomes "x"; a second pass
// would change both.
TEST_F(WordsTest, TranslatesInTheCurrentLanguage) {
  struct Case {
    std::string language;
    std::string key;
    Params params;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"en", "menu.quit", {}, "Quit Scrivelle"},
      {"de", "menu.quit", {}, "Scrivelle beenden"},
      {"de", "panels.documents", {}, "Dokumente"},
      {"ja", "panels.documents", {}, "書類"},
      {"ja", "menu.file", {}, "ファイル(&F)"},
      {"en", "messages.problems.fontPdf", {{"family", "Inter"}, {"problem", "it has bitmaps only"}},
       "The font “Inter” cannot be put in a PDF: it has bitmaps only"},
      // A placeholder without a value stays; {app} never does.
      {"en", "messages.problems.fontPdf", {{"family", "Inter"}}, "The font “Inter” cannot be put in a PDF: {problem}"},
      {"en", "menu.about", {}, "&About Scrivelle"},
      // A value is put in as it is, never filled again.
      {"en", "messages.problems.fontPdf", {{"family", "{problem}"}, {"problem", "x"}},
       "The font “{problem}” cannot be put in a PDF: x"},
      // An unknown key is answered unchanged, unfilled; so is a node without a name of its own.
      {"de", "no.such.{app}", {{"app", "x"}}, "no.such.{app}"},
      {"en", "tableMenu.variable", {}, "tableMenu.variable"},
      {"en", "", {}, ""},
  };
  for (const auto& c : cases) {
    app::words::set_words_language(c.language);
    EXPECT_EQ(app::words::translate_key(c.key, c.params), c.expected) << c.language << " " << c.key;
  }
}

TEST_F(WordsTest, SetLanguageRelabelsOnlyOnAChange) {
  // Fixes the starting language, so that the switch to "ja" below counts as a change.
  app::words::set_words_language("en");
  std::vector<std::string> seen;
  // Each step records what it sees when called. The first entry being in Japanese shows that the
  // new language is already in force before any step runs, and the order of entries shows that
  // steps run in the order they were first set.
  app::words::set_relabel_step("first", [&]() -> std::optional<std::string> {
    seen.push_back("first:" + app::words::translate_key("menu.quit"));
    return std::nullopt;
  });
  app::words::set_relabel_step("second", [&]() -> std::optional<std::string> {
    seen.push_back("second:" + app::words::current_language());
    return std::nullopt;
  });

  EXPECT_EQ(app::words::set_language("ja"), std::nullopt);
  EXPECT_EQ(app::words::current_language(), "ja");
  EXPECT_EQ(seen, (std::vector<std::string>{"first:Scrivelleを終了", "second:ja"}));

  seen.clear();
  EXPECT_EQ(app::words::set_language("ja"), std::nullopt);
  EXPECT_TRUE(seen.empty());

  // An unknown code stands for English; from English it changes nothing.
  EXPECT_EQ(app::words::set_language("fr"), std::nullopt);
  EXPECT_EQ(app::words::current_language(), "en");
  // One entry from each of the two steps: going from "ja" to the English fallback is a real
  // change, so both ran once.
  EXPECT_EQ(seen.size(), 2u);
  seen.clear();
  EXPECT_EQ(app::words::set_language("xx"), std::nullopt);
  EXPECT_TRUE(seen.empty());

  // The first failure ends the relabelling and is the command's error; the step is replaced by
  // owner, so "first" keeps its place before "second".
  app::words::set_relabel_step("first", []() -> std::optional<std::string> { return "menu item refused"; });
  EXPECT_EQ(app::words::set_language("de"), "menu item refused");
  // The language stays changed although relabelling failed; the error does not roll it back. The
  // empty list below shows that "second" was not reached after "first" failed.
  EXPECT_EQ(app::words::current_language(), "de");
  EXPECT_TRUE(seen.empty());

  // A null step takes the owner's step out, so the change to English below reports no error and
  // records nothing. The "second" step holds a reference to the local list and must not stay
  // registered after this test ends.
  app::words::set_relabel_step("first", nullptr);
  app::words::set_relabel_step("second", nullptr);
  EXPECT_EQ(app::words::set_language("en"), std::nullopt);
  EXPECT_TRUE(seen.empty());
}

// The scheme is matched exactly, in lower case and at the very start, and nothing has to follow
// it. Blanks beyond ASCII are refused as well, as are a NUL and malformed UTF-8. The NUL row gives
// its length, 11, because a plain literal would be cut at the NUL and leave an address that
// passes.
TEST(OpenWebsite, OpensOnlyHttpsAddressesWithoutBlanks) {
  struct Case {
    std::string address;
    bool opened;
  };
  const std::vector<Case> cases{
      {"https://example.com/releases?x=1#top", true},
      {"https://", true},
      {"https://例え.jp/ページ", true},
      {"http://a", false},
      {"HTTPS://a", false},
      {" https://a", false},
      {"", false},
      {"https://a b", false},
      {"https://a\tb", false},
      {"https://a\nb", false},
      {"https://a\r", false},
      {"https://a\xC2\x85", false},         // next line
      {"https://a\xC2\xA0" "b", false},     // no-break space
      {"https://a\xE2\x80\x8A" "b", false}, // hair space
      {"https://a\xE2\x80\xA8" "b", false}, // line separator
      {"https://a\xE3\x80\x80" "b", false}, // ideographic space
      {std::string("https://a\0b", 11), false},
      {"https://a\x85", false},             // not UTF-8
      {"https://a\xC0\xA0", false},         // an overlong space
  };
  for (const auto& c : cases) {
    // A new shell for each row keeps the recorded calls of one address from being counted for the
    // next.
    test::MemoryShell shell;
    app::words::open_website(shell, c.address);
    auto opened = shell.calls("open_uri");
    if (c.opened) {
      ASSERT_EQ(opened.size(), 1u) << c.address;
      // The address reaches the shell byte for byte, so the Japanese one is not percent-encoded on
      // the way.
      EXPECT_EQ(opened[0].payload, c.address);
    } else {
      EXPECT_TRUE(opened.empty()) << c.address;
    }
  }
}

}  // namespace
