/*
 * Translates an accelerator text by cutting it at each "+": the parts before the last go through
 * the modifier table, the last one through the key rules, and the results are joined.
 * "CmdOrCtrl+Shift+S" becomes "<Primary><Shift>s". One unknown part makes the whole text
 * unreadable, so a caller gets a full accelerator or none.
 */
#include "app/menu/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace app::menu {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for a negative char, which a
// byte outside ASCII can be.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The keys are lower case and compared exactly, so the caller lowers the name first.
std::optional<std::string> modifier_of(const std::string& name) {
  static const std::array<std::pair<const char*, const char*>, 13> modifiers{{
      {"cmdorctrl", "<Primary>"},
      {"commandorcontrol", "<Primary>"},
      {"cmdorcontrol", "<Primary>"},
      {"cmd", "<Primary>"},
      {"command", "<Primary>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"altgr", "<Mod5>"},
      {"shift", "<Shift>"},
      {"super", "<Super>"},
      {"meta", "<Meta>"},
  }};
  for (const auto& [key, gtk] : modifiers)
    if (name == key) return std::string(gtk);
  return std::nullopt;
}

// A single letter or digit is its own key, in lower case. Another single character, such as ",",
// falls through and finds nothing, since the table holds only names ("comma").
std::optional<std::string> key_of(std::string_view part) {
  if (part.size() == 1) {
    unsigned char c = static_cast<unsigned char>(part[0]);
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
  }
  const std::string name = lower(part);
  // One or two digits at most, so std::stoi cannot overflow. "F12" passes; "F0", "F05" and "F25"
  // give none.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
    return std::nullopt;
  }
  static const std::array<std::pair<const char*, const char*>, 35> keys{{
      {"comma", "comma"},       {"minus", "minus"},           {"equal", "equal"},
      {"plus", "plus"},         {"period", "period"},         {"slash", "slash"},
      {"backslash", "backslash"}, {"semicolon", "semicolon"}, {"quote", "apostrophe"},
      {"bracketleft", "bracketleft"}, {"bracketright", "bracketright"}, {"backquote", "grave"},
      {"arrowup", "Up"},        {"arrowdown", "Down"},        {"arrowleft", "Left"},
      {"arrowright", "Right"},  {"up", "Up"},                 {"down", "Down"},
      {"left", "Left"},         {"right", "Right"},           {"enter", "Return"},
      {"return", "Return"},     {"tab", "Tab"},               {"space", "space"},
      {"escape", "Escape"},     {"esc", "Escape"},            {"backspace", "BackSpace"},
      {"delete", "Delete"},     {"insert", "Insert"},         {"home", "Home"},
      {"end", "End"},           {"pageup", "Page_Up"},        {"pagedown", "Page_Down"},
      {"numpadadd", "KP_Add"},  {"numpadsubtract", "KP_Subtract"},
  }};
  for (const auto& [key, gtk] : keys)
    if (name == key) return std::string(gtk);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // An empty text still yields one empty part, which key_of refuses. "Ctrl++" yields "Ctrl" and
    // two empty parts, and the first empty one fails as a modifier.
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::string modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto modifier = modifier_of(lower(parts[i]));
    if (!modifier) return std::nullopt;
    // Aliases of one modifier are written once: "Cmd+CmdOrCtrl+N" gives "<Primary>n". The angle
    // brackets keep one name from matching inside another.
    if (modifiers.find(*modifier) == std::string::npos) modifiers += *modifier;
  }
  auto key = key_of(parts.back());
  if (!key) return std::nullopt;
  return modifiers + *key;
}

}  // namespace app::menu
