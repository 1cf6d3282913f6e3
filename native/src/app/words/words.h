#pragma once
// The host's own words: the `ui` member of the interface's word tables, the process-wide
// interface language, the lookup `translate_key`, and the two commands that belong here,
// `set_language` and `open_website`.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {
class Shell;
}

namespace app::words {

/// One language's words as the build carries them: its code and its `ui` member as JSON text.
struct BuiltInTable {
  std::string_view code;
  std::string_view ui_json;
};

/// The tables turned from the interface's JSON5 documents at build time, in code order.
std::span<const BuiltInTable> built_in_tables();

/// Language code → that language's `ui` member (null when the table has none).
using WordMap = std::map<std::string, nlohmann::json, std::less<>>;

/// The word map, built on first use and never changed. A built-in text that does not parse
/// stops the program with the code and the parser's reason.
const WordMap& load_words();

/// Values for a text's `{name}` placeholders, in order.
using Params = std::vector<std::pair<std::string, std::string>>;

/// The first name, in order of preference, that is one of the codes — whole, or by its primary
/// subtag (the text before the first "-" or "_") — compared without case; else "en".
std::string match_language(const std::vector<std::string>& names, const std::vector<std::string>& codes);

/// The codes of the word map.
std::vector<std::string> language_codes();

/// The language that the user's preferred interface languages give (the same list that the
/// command `system_languages` answers); "en" when none of them has a table.
std::string initial_language();

/// The current interface language; "en" when its lock cannot be read.
std::string current_language();

/// Makes a code the current language, "en" when the word map does not have it; true when the
/// current language changed.
bool set_words_language(std::string_view code);

/// The text at a dotted key below `ui` in one language: a string found, or a node's '' member;
/// none otherwise.
std::optional<std::string> lookup_word(std::string_view code, std::string_view key);

/// The key's text in the current language, else in English, with its placeholders filled in
/// one pass: `{name}` takes the parameter of that name, `{app}` otherwise the product name, and
/// any other placeholder stays as written. A key found nowhere is answered unchanged. Never fails.
std::string translate_key(std::string_view key, const Params& params = {});

/// A step that relabels native menu elements in the current language; answers the text of the
/// first failure, or none.
using Relabel = std::function<std::optional<std::string>()>;

/// Sets the relabelling step of one owner (e.g. "menu"), replacing that owner's earlier step; an
/// empty function removes it. Steps run in the order their owners first set them.
void set_relabel_step(std::string_view owner, Relabel step);

/// The command `set_language`: makes the code the current language and, when that changed it,
/// runs every relabelling step, stopping at the first failure. Answers the failure's text (the
/// command's error), or none (the command answers null). Main thread.
std::optional<std::string> set_language(std::string_view language);

/// True for an address that may be opened in the browser: it begins with "https://" and holds
/// no white space, no control character and nothing that is not UTF-8.
bool is_website_address(std::string_view address);

/// Opens an address with the desktop's default handler; a failure is ignored.
void open_in_browser(shell::Shell& shell, const std::string& address);

/// The command `open_website`: opens an accepted address in the browser and ignores any other.
/// The command always answers null.
void open_website(shell::Shell& shell, const std::string& address);

}  // namespace app::words
