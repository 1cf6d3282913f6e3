#pragma once
// The user's preferred interface languages, from the locale environment.

#include <optional>
#include <string>
#include <vector>

namespace lib {

/// The environment values that name the user's languages; none for an unset variable.
struct LocaleEnvironment {
  std::optional<std::string> language;  // LANGUAGE: a colon-separated list
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_messages;
  std::optional<std::string> lang;
};

/// Reads the locale variables of this process.
LocaleEnvironment read_locale_environment();

/// The language tags, in order of preference: the entries of LANGUAGE, then the locale that
/// messages use (the first non-empty of LC_ALL, LC_MESSAGES and LANG). Each loses its encoding
/// and modifier ("de_DE.UTF-8@euro" gives "de-DE"); C and POSIX, empty entries and repeats are
/// dropped. Empty when nothing names a language.
std::vector<std::string> preferred_languages(const LocaleEnvironment& environment);

}  // namespace lib
