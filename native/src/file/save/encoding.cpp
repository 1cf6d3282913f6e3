#include "file/save/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "lib/utf8.h"

namespace file::save {
namespace {

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One conversion between two of the system's character sets, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
  ~Converter() {
    if (is_open()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool is_open() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  /// Converts the whole input into `out`, which must have room for all of it. On a failure
  /// answers the offset of the input where it stopped, with `errno` set.
  std::optional<std::size_t> convert(std::string_view input, char* out, std::size_t room, std::size_t& written) {
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* put = out;
    std::size_t out_left = room;
    std::size_t result = ::iconv(handle_, &in, &in_left, &put, &out_left);
    written = room - out_left;
    if (result == static_cast<std::size_t>(-1)) return input.size() - in_left;
    // Ends any shift state; the sets used here have none, so this writes nothing.
    ::iconv(handle_, nullptr, nullptr, &put, &out_left);
    written = room - out_left;
    return std::nullopt;
  }

 private:
  iconv_t handle_;
};

// The system's name of each encoding the files may be in.
const char* system_name(std::string_view encoding) {
  if (encoding == "utf-16le") return "UTF-16LE";
  if (encoding == "utf-16be") return "UTF-16BE";
  if (encoding == "windows-1252") return "WINDOWS-1252";
  return nullptr;
}

// Decodes a whole file from one encoding into UTF-8; `notText` for bytes that the encoding does
// not define, a lone surrogate, or a character cut off at the end. A UTF-16 byte-order mark is
// read as the character U+FEFF and so stays in the text.
Result<Decoded> decode_with(std::span<const std::uint8_t> content, std::string encoding) {
  Converter converter("UTF-8", system_name(encoding));
  if (!converter.is_open()) return io_problem(errno);
  // Each byte of windows-1252 becomes at most 3 bytes of UTF-8, and each pair of UTF-16 bytes too.
  std::string text(content.size() * 3, '\0');
  std::size_t written = 0;
  if (converter.convert(text_of(content), text.data(), text.size(), written)) return Problem::not_text();
  text.resize(written);
  return Decoded{std::move(text), std::move(encoding)};
}

// Control characters other than tab, line feed, form feed and carriage return mark a file that
// is no text, although windows-1252 gives them a meaning.
bool holds_controls(std::span<const std::uint8_t> content) {
  for (std::uint8_t byte : content)
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') || byte == 0x7F) return true;
  return false;
}

// Text that is not well-formed UTF-8 cannot be re-encoded; the replacement character names it.
Problem malformed_text() { return Problem::not_encodable("\xEF\xBF\xBD"); }

}  // namespace

bool is_utf8(std::span<const std::uint8_t> bytes) { return lib::utf8::is_valid(text_of(bytes)); }

Result<Decoded> decode_text(std::span<const std::uint8_t> content) {
  if (content.size() >= 2 && content[0] == 0xFE && content[1] == 0xFF) return decode_with(content, "utf-16be");
  if (content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE) return decode_with(content, "utf-16le");
  if (is_utf8(content)) return Decoded{std::string(text_of(content)), "utf-8"};
  if (holds_controls(content)) return Problem::not_text();
  return decode_with(content, "windows-1252");
}

Result<bridge::Bytes> encode_text(std::string_view text, std::string_view encoding) {
  if (encoding == "utf-8") return bridge::Bytes(text.begin(), text.end());
  const char* name = system_name(encoding);
  if (!name) return Problem::io("The encoding \"" + std::string(encoding) + "\" is not known.");
  // The system's converter has no fast road for ASCII: on 10 MB of text it takes 20-30 ms where
  // a hand-written loop took 5-10 ms (bench_write_file), which is small beside writing and
  // flushing the file, and a save of that size runs beside the interface anyway.
  Converter converter(name, "UTF-8");
  if (!converter.is_open()) return io_problem(errno);
  // A UTF-8 character never takes fewer bytes than its UTF-16 units take pairs of bytes, nor
  // fewer than its one windows-1252 byte.
  bridge::Bytes out(text.size() * 2);
  std::size_t written = 0;
  if (auto stopped = converter.convert(text, reinterpret_cast<char*>(out.data()), out.size(), written)) {
    std::size_t at = *stopped;
    if (errno != EILSEQ || !lib::utf8::next(text, at)) return malformed_text();
    return Problem::not_encodable(std::string(text.substr(*stopped, at - *stopped)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> lone_surrogate(std::string_view json_text) {
  auto hex_unit = [&](std::size_t at) -> std::optional<unsigned> {
    if (json_text.size() - at < 6 || json_text[at] != '\\' || json_text[at + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      char c = json_text[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
  };
  auto named = [](unsigned unit) {
    char name[8];
    std::snprintf(name, sizeof name, "U+%04X", unit);
    return std::string(name);
  };
  bool in_string = false;
  for (std::size_t at = 0; at < json_text.size(); ++at) {
    char c = json_text[at];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      auto unit = hex_unit(at);
      if (!unit) {
        ++at;  // a one-character escape such as \" or \\ .
        continue;
      }
      if (*unit >= 0xDC00 && *unit <= 0xDFFF) return named(*unit);
      if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        auto low = hex_unit(at + 6);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return named(*unit);
        at += 6;
      }
      at += 5;
    }
  }
  return std::nullopt;
}

}  // namespace file::save
