/*
 * Turns a request path into a decompressed file with a content type. serve_embedded runs the steps
 * in order: find_embedded picks a table entry, decompress expands it, and content_type_of inspects
 * the expanded bytes, so typing must follow decompression. Lookup is a binary search, which works
 * only while the table stays sorted by key. Nothing is cached here; each call decompresses again
 * into a buffer the caller owns.
 */
#include "lib/embedded_files.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <brotli/decode.h>

namespace lib {

namespace {

const EmbeddedEntry* find_exact(const EmbeddedFiles& files, std::string_view key) {
  auto begin = files.entries, end = files.entries + files.count;
  // lower_bound gives the first key not less than the wanted one, so equality is still checked. An
  // empty table makes begin equal end and yields null.
  auto it = std::lower_bound(begin, end, key,
                             [](const EmbeddedEntry& e, std::string_view k) { return e.key < k; });
  return it != end && it->key == key ? it : nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_bytes(const Bytes& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: for "%4", i is 0 and the size 2, so 0 + 2 >= 2 refuses
    // it.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, the character "/".
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

const EmbeddedEntry* find_embedded(const EmbeddedFiles& files, std::string_view request_path) {
  std::string_view path = request_path;
  // The query is cut before decoding, so an encoded "%3F" stays part of the file name.
  if (auto query = path.find_first_of("?#"); query != std::string_view::npos) path = path.substr(0, query);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // A malformed escape does not fail the lookup; the undecoded path is then tried as a key.
  std::string decoded = percent_decode(path).value_or(std::string(path));
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  std::string key = "/" + decoded;
  // "/help/" has become "/help" here, so "/help", "/help.html" and "/help/index.html" are tried in
  // that order.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
    if (auto entry = find_exact(files, candidate)) return entry;
  // An unknown path gets the entry page, so null means that the table lacks "/index.html" as well.
  return find_exact(files, "/index.html");
}

std::optional<Bytes> decompress(const EmbeddedEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  Bytes out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  std::size_t available_in = entry.size;
  const std::uint8_t* next_in = entry.data;
  BrotliDecoderResult result;
  // Each pass refills the same chunk and appends only what was written. Input that ends too early
  // asks for more input, which leaves the loop and counts as failure.
  do {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string content_type_of(std::string_view key, const Bytes& bytes) {
  // The length is given because the text starts with a NUL; without it the view would be empty and
  // match every file.
  if (starts_with_bytes(bytes, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (starts_with_bytes(bytes, "OTTO")) return "font/otf";
  if (starts_with_bytes(bytes, std::string_view("\0\1\0\0", 4)) || starts_with_bytes(bytes, "true"))
    return "font/ttf";
  auto dot = key.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : key.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
      {"bcmap", "application/octet-stream"},
  };
  // Extensions are compared with case, so "PNG" falls through to the general type.
  for (auto [e, type] : types)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

std::optional<ServedFile> serve_embedded(const EmbeddedFiles& files, std::string_view request_path) {
  const EmbeddedEntry* entry = find_embedded(files, request_path);
  if (!entry) return std::nullopt;
  auto bytes = decompress(*entry);
  if (!bytes) return std::nullopt;
  ServedFile served{std::string(entry->key), std::move(*bytes), {}};
  served.content_type = content_type_of(served.key, served.bytes);
  return served;
}

}  // namespace lib
