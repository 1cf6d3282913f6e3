#pragma once
// The host's one reader and writer of UTF-8: the text of commands, file names and the words of
// the interface all go through it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lib::utf8 {

/// Reads the well-formed character at `at` and moves past it; none, with `at` unchanged, for a
/// malformed one: a stray or missing continuation byte, an overlong form, a surrogate, or a
/// value above U+10FFFF.
std::optional<char32_t> next(std::string_view text, std::size_t& at);

/// Whether the whole text is well-formed UTF-8.
bool is_valid(std::string_view text);

/// Appends the UTF-8 bytes of a character (a value up to U+10FFFF).
void append(std::string& out, char32_t c);

/// The text with every byte that does not begin a well-formed character replaced by U+FFFD.
std::string repaired(std::string_view text);

/// How many bytes from `at` are ASCII.
std::size_t ascii_run(std::string_view text, std::size_t at);

}  // namespace lib::utf8
