/*
 * Turns the locale variables into an ordered list of language tags. read_locale_environment takes
 * a snapshot and preferred_languages works on that value alone, passing each name through add,
 * which drops repeats so that the first mention sets the rank.
 */
#include "lib/system_languages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace lib {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

/// A locale name as a language tag, or "" when it names no language.
std::string tag_of(std::string_view locale) {
  // Without "." or "@" the search gives npos, and substr keeps the whole name.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

void add(std::vector<std::string>& tags, std::string_view locale) {
  std::string tag = tag_of(locale);
  if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
}

}  // namespace

LocaleEnvironment read_locale_environment() {
  return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::vector<std::string> preferred_languages(const LocaleEnvironment& environment) {
  std::vector<std::string> tags;
  if (environment.language) {
    std::string_view list = *environment.language;
    while (true) {
      auto colon = list.find(':');
      // "de_AT:en" adds "de-AT", drops 6 characters, then adds "en" and stops.
      add(tags, list.substr(0, colon));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  // Only one of these governs the messages: LC_ALL over LC_MESSAGES over LANG.
  for (const auto* locale : {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
    if (*locale && !(*locale)->empty()) {
      add(tags, **locale);
      // The first non-empty value ends the search even if it adds nothing: LC_ALL "C" hides LANG
      // "de_DE".
      break;
    }
  }
  return tags;
}

}  // namespace lib
