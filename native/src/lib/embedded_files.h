#pragma once
// Serving the embedded interface files under the application's own origin.

#include <optional>
#include <string>
#include <string_view>

#include "lib/app_context.h"
#include "bridge/call.h"

namespace lib {

using bridge::Bytes;

/// A file answered for one request: its key, its decompressed bytes and its content type.
struct ServedFile {
  std::string key;
  Bytes bytes;
  std::string content_type;
};

/// Finds the entry for a request path: without one trailing "/", percent-decoded; empty means
/// "index.html"; tried as it is, with ".html", with "/index.html", and finally the entry page.
const EmbeddedEntry* find_embedded(const EmbeddedFiles& files, std::string_view request_path);

/// Decompresses one entry into a new buffer; empty optional when its bytes are not valid Brotli.
std::optional<Bytes> decompress(const EmbeddedEntry& entry);

/// The content type of a file: from the bytes where their form is distinctive (WebAssembly,
/// fonts, PNG), else from the key's extension.
std::string content_type_of(std::string_view key, const Bytes& bytes);

/// Lookup, decompression and typing in one step.
std::optional<ServedFile> serve_embedded(const EmbeddedFiles& files, std::string_view request_path);

/// Percent-decodes a text; none when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace lib
