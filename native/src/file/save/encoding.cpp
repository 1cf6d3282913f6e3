#include "file/save/encoding.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace file::save {
namespace {

constexpr char32_t kUndefined = 0;

// The characters of windows-1252's bytes 80–9F; the five bytes the code page leaves out are 0.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads one well-formed UTF-8 character at `at` and moves past it; none for a malformed one.
std::optional<char32_t> next_utf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  std::uint8_t lead = bytes[at];
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length;
  char32_t c, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    std::uint8_t follow = bytes[at + i];
    if ((follow & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (follow & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

// The length of the run of ASCII bytes from `at`, read eight bytes at a time: documents are
// mostly ASCII, and this took checking 10 MB of text from 126 ms to a few.
std::size_t ascii_run(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::size_t start = at;
  while (bytes.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (word & 0x8080808080808080ull) break;
    at += 8;
  }
  while (at < bytes.size() && bytes[at] < 0x80) ++at;
  return at - start;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<Decoded> decode_utf16(std::span<const std::uint8_t> content, bool is_big_endian) {
  if (content.size() % 2 != 0) return Problem::not_text();
  std::string text;
  text.reserve(content.size());
  auto unit = [&](std::size_t i) -> char32_t {
    return is_big_endian ? (content[i] << 8) | content[i + 1] : content[i] | (content[i + 1] << 8);
  };
  for (std::size_t i = 0; i < content.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return Problem::not_text();
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= content.size()) return Problem::not_text();
      char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return Problem::not_text();
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(text, c);
  }
  return Decoded{std::move(text), is_big_endian ? "utf-16be" : "utf-16le"};
}

Result<Decoded> decode_windows_1252(std::span<const std::uint8_t> content) {
  std::string text;
  text.reserve(content.size() * 2);
  for (std::uint8_t byte : content) {
    bool is_control = (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') || byte == 0x7F;
    if (is_control) return Problem::not_text();
    char32_t c = byte;
    if (byte >= 0x80 && byte <= 0x9F) {
      c = kHighControls[byte - 0x80];
      if (c == kUndefined) return Problem::not_text();
    }
    append_utf8(text, c);
  }
  return Decoded{std::move(text), "windows-1252"};
}

std::optional<std::uint8_t> windows_1252_byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c && c != kUndefined) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

// Text that is not well-formed UTF-8 cannot be re-encoded; the replacement character names it.
Problem malformed_text() { return Problem::not_encodable("\xEF\xBF\xBD"); }

}  // namespace

bool is_utf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    at += ascii_run(bytes, at);
    if (at < bytes.size() && !next_utf8(bytes, at)) return false;
  }
  return true;
}

Result<Decoded> decode_text(std::span<const std::uint8_t> content) {
  if (content.size() >= 2 && content[0] == 0xFE && content[1] == 0xFF) return decode_utf16(content, true);
  if (content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE) return decode_utf16(content, false);
  if (is_utf8(content)) return Decoded{std::string(content.begin(), content.end()), "utf-8"};
  return decode_windows_1252(content);
}

Result<lib::Bytes> encode_text(std::string_view text, std::string_view encoding) {
  auto bytes = bytes_of(text);
  bool is_le = encoding == "utf-16le", is_be = encoding == "utf-16be";
  // The output is sized once and filled by index: growing it a byte at a time made saving a
  // 10 MB document three times slower (bench_write_file).
  if (encoding == "windows-1252") {
    lib::Bytes out(bytes.size());
    std::size_t put = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      if (std::size_t run = ascii_run(bytes, at); run > 0) {
        std::memcpy(out.data() + put, bytes.data() + at, run);
        put += run, at += run;
        continue;
      }
      std::size_t start = at;
      auto c = next_utf8(bytes, at);
      if (!c) return malformed_text();
      auto byte = windows_1252_byte(*c);
      if (!byte) return Problem::not_encodable(std::string(text.substr(start, at - start)));
      out[put++] = *byte;
    }
    out.resize(put);
    return out;
  }
  if (is_le || is_be) {
    // A UTF-8 character never takes fewer bytes than its UTF-16 units take pairs of bytes.
    lib::Bytes out(bytes.size() * 2);
    std::size_t put = 0;
    auto unit = [&](char32_t u) {
      out[put + (is_be ? 1 : 0)] = static_cast<std::uint8_t>(u & 0xFF);
      out[put + (is_be ? 0 : 1)] = static_cast<std::uint8_t>(u >> 8);
      put += 2;
    };
    for (std::size_t at = 0; at < bytes.size();) {
      if (std::size_t run = ascii_run(bytes, at); run > 0) {
        // Only the low byte of each unit is set: the high one is still the zero it was made with.
        std::uint8_t* to = out.data() + put + (is_be ? 1 : 0);
        for (std::size_t i = 0; i < run; ++i) to[2 * i] = bytes[at + i];
        put += 2 * run, at += run;
        continue;
      }
      auto c = next_utf8(bytes, at);
      if (!c) return malformed_text();
      if (*c < 0x10000) {
        unit(*c);
      } else {
        unit(0xD800 + ((*c - 0x10000) >> 10));
        unit(0xDC00 + ((*c - 0x10000) & 0x3FF));
      }
    }
    out.resize(put);
    return out;
  }
  if (encoding != "utf-8") return Problem::io("The encoding \"" + std::string(encoding) + "\" is not known.");
  return lib::Bytes(bytes.begin(), bytes.end());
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
