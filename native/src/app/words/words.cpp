/*
 * Looks up the program's texts in JSON tables parsed once, and keeps the process-wide language
 * that picks the table. translate_key tries the current language, then English, then settles for
 * the key, and fills placeholders last. set_language stores the new code before it runs the
 * relabelling steps, so that the steps already translate into the new language. The language and
 * the step list each have a lock of their own, and neither is held while a step runs.
 */
#include "app/words/words.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "lib/system_languages.h"
#include "lib/utf8.h"
#include "shell/shell.h"

namespace app::words {

namespace {

using nlohmann::json;

constexpr std::string_view product_name = "Scrivelle";

// Only A to Z change, whatever the C locale is; the bytes of UTF-8 letters pass through untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

WordMap build_words() {
  WordMap words;
  for (const auto& table : built_in_tables()) {
    json document;
    try {
      document = json::parse(table.ui_json);
    } catch (const json::exception& error) {
      // The tables are checked when they are built into the program, so this is a broken build.
      std::fprintf(stderr, "%.*s.json5: %s\n", static_cast<int>(table.code.size()), table.code.data(), error.what());
      std::abort();
    }
    // A table that parses to something other than an object is kept as null: its code still counts
    // as a known language, but lookups in it find nothing and fall back to English.
    words.emplace(std::string(table.code), document.is_object() ? std::move(document) : json(nullptr));
  }
  return words;
}

/// The current interface language, behind its lock.
struct Language {
  Language() : code(initial_language()) {}
  std::shared_mutex lock;
  std::string code;
};

Language& language() {
  static Language state;
  return state;
}

struct RelabelSteps {
  std::mutex lock;
  // A vector rather than a map, since the order of first registration is the order of running.
  std::vector<std::pair<std::string, Relabel>> steps;
};

RelabelSteps& relabel_steps() {
  static RelabelSteps steps;
  return steps;
}

// Bytes from 0x80 up count as name characters, so a placeholder name may hold letters outside
// ASCII without being decoded.
bool is_name_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Copies the text from left to right and never scans what it has inserted, so a parameter whose
// value contains "{app}" appears literally.
std::string fill_placeholders(std::string_view text, const Params& params) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    std::size_t end = open + 1;
    while (end < text.size() && is_name_character(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text, at, open - at);
    // A brace that opens no well-formed placeholder is written out alone and the scan resumes
    // right after it. In "{{app}" the first brace has no name behind it and is copied, then the
    // second is found at index 1 and "{app}" is filled.
    if (end == open + 1 || end >= text.size() || text[end] != '}') {
      out += '{';
      at = open + 1;
      continue;
    }
    std::string_view name = text.substr(open + 1, end - open - 1);
    auto given = std::find_if(params.begin(), params.end(), [&](const auto& param) { return param.first == name; });
    if (given != params.end()) out += given->second;
    else if (name == "app") out += product_name;
    else out.append(text, open, end + 1 - open);
    at = end + 1;
  }
  out.append(text, std::min(at, text.size()));
  return out;
}

/// White space of any kind, and the control characters, which include the line breaks.
bool is_blank_or_control(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
  switch (c) {
    case 0x20: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

const WordMap& load_words() {
  static const WordMap words = build_words();
  return words;
}

std::vector<std::string> language_codes() {
  std::vector<std::string> codes;
  for (const auto& [code, ui] : load_words()) codes.push_back(code);
  return codes;
}

// Each name is tried whole and then by its primary subtag before the next name gets a turn: with
// the codes "de" and "en", the names "de_AT", "en" give "de". The code is answered in its own
// spelling, not the lower-case one used to compare.
std::string match_language(const std::vector<std::string>& names, const std::vector<std::string>& codes) {
  auto known = [&](std::string_view wanted) -> std::optional<std::string> {
    for (const auto& code : codes)
      if (lower(code) == wanted) return code;
    return std::nullopt;
  };
  for (const auto& name : names) {
    std::string tag = lower(name);
    if (auto code = known(tag)) return *code;
    if (auto code = known(std::string_view(tag).substr(0, tag.find_first_of("-_")))) return *code;
  }
  return "en";
}

std::string initial_language() {
  return match_language(lib::preferred_languages(lib::read_locale_environment()), language_codes());
}

std::string current_language() {
  try {
    // Inside the try because the first call also constructs the state, which works out the initial
    // language and may throw. A static whose constructor threw is constructed anew at the next
    // call.
    Language& state = language();
    std::shared_lock lock(state.lock);
    return state.code;
  } catch (const std::exception&) {
    return "en";
  }
}

bool set_words_language(std::string_view code) {
  const WordMap& words = load_words();
  // The match is exact, unlike match_language. An unknown code stands for English, so asking for
  // one while English is current changes nothing and answers false.
  std::string chosen = words.find(code) != words.end() ? std::string(code) : "en";
  Language& state = language();
  // Comparing and storing share one exclusive lock, so of two racing calls with the same new code
  // only one reports a change.
  std::unique_lock lock(state.lock);
  if (state.code == chosen) return false;
  state.code = std::move(chosen);
  return true;
}

// Walks one object level for each dotted step: "menu.saveAs" looks up "menu" in the table, then
// "saveAs" in what it found. A missing member, or a text met while steps remain, ends the walk
// with none.
std::optional<std::string> lookup_word(std::string_view code, std::string_view key) {
  const WordMap& words = load_words();
  auto table = words.find(code);
  if (table == words.end()) return std::nullopt;
  const json* value = &table->second;
  std::size_t at = 0;
  while (true) {
    std::size_t dot = key.find('.', at);
    std::string_view step = key.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (!value->is_object()) return std::nullopt;
    auto member = value->find(step);
    if (member == value->end()) return std::nullopt;
    value = &*member;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  if (value->is_string()) return value->get<std::string>();
  if (value->is_object()) {
    // A group may carry a text of its own beside its children, so a key that stops at the group
    // can still give a text.
    auto own = value->find("");
    if (own != value->end() && own->is_string()) return own->get<std::string>();
  }
  return std::nullopt;
}

std::string translate_key(std::string_view key, const Params& params) {
  std::optional<std::string> text;
  try {
    text = lookup_word(current_language(), key);
    // The fallback works key by key, so a table that lacks some words shows just those in English.
    if (!text) text = lookup_word("en", key);
  } catch (const std::exception&) {
    text.reset();
  }
  if (!text) return std::string(key);
  return fill_placeholders(*text, params);
}

void set_relabel_step(std::string_view owner, Relabel step) {
  RelabelSteps& registry = relabel_steps();
  std::lock_guard lock(registry.lock);
  auto& steps = registry.steps;
  auto known = std::find_if(steps.begin(), steps.end(), [&](const auto& entry) { return entry.first == owner; });
  if (!step) {
    if (known != steps.end()) steps.erase(known);
  } else if (known != steps.end()) {
    // Replaced in place, so the owner keeps its turn; removing a step and setting it again moves
    // it to the end.
    known->second = std::move(step);
  } else {
    steps.emplace_back(std::string(owner), std::move(step));
  }
}

std::optional<std::string> set_language(std::string_view language) {
  try {
    if (!set_words_language(language)) return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  // The steps are copied under the lock and run without it. The mutex is not recursive, so a step
  // that called set_relabel_step while it was held would deadlock.
  std::vector<Relabel> steps;
  {
    RelabelSteps& registry = relabel_steps();
    std::lock_guard lock(registry.lock);
    for (const auto& [owner, step] : registry.steps) steps.push_back(step);
  }
  for (const auto& step : steps) {
    // The new language stays in force when a step fails; only the remaining steps are skipped.
    if (auto failure = step()) return failure;
  }
  return std::nullopt;
}

bool is_website_address(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  if (!address.starts_with(scheme)) return false;
  std::size_t at = scheme.size();
  while (at < address.size()) {
    auto c = lib::utf8::next(address, at);
    if (!c || is_blank_or_control(*c)) return false;
  }
  return true;
}

void open_in_browser(shell::Shell& shell, const std::string& address) {
  try {
    shell.open_uri(address);
  } catch (const std::exception&) {
    // Opening a page is a courtesy: a desktop without a browser is not the caller's failure.
  }
}

// open_in_browser does not look at the address itself, so the test has to come before it.
void open_website(shell::Shell& shell, const std::string& address) {
  if (is_website_address(address)) open_in_browser(shell, address);
}

}  // namespace app::words
