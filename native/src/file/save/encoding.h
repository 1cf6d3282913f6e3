#pragma once
// The text codecs of document files: UTF-16 with its byte-order mark, UTF-8 and windows-1252.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file/save/problem.h"
#include "bridge/call.h"

namespace file::save {

/// A file's content as text (UTF-8) and the name of the encoding it was found in.
struct Decoded {
  std::string text;
  std::string encoding;
};

/// Detects the encoding of a whole file and decodes it: UTF-16 when it starts with a byte-order
/// mark (the mark kept as U+FEFF), else UTF-8 when valid, else windows-1252 when every byte is
/// a defined character other than a control, else `notText`. An empty file is empty UTF-8.
Result<Decoded> decode_text(std::span<const std::uint8_t> content);

/// Encodes UTF-8 text as "utf-8", "windows-1252", "utf-16le" or "utf-16be"; any other name is
/// refused with an `io` problem that names it. The first character the encoding cannot hold
/// answers `notEncodable` with that character. No byte-order mark is added.
Result<bridge::Bytes> encode_text(std::string_view text, std::string_view encoding);

/// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
/// U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes);

/// The first UTF-16 surrogate that stands without its partner in the strings of a JSON text, as
/// "U+D800"; none when there is none. Such a text is no Unicode, so no
/// encoding can write it; the name tells the user which character it is.
std::optional<std::string> lone_surrogate(std::string_view json_text);

}  // namespace file::save
