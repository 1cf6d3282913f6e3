#pragma once
// Downloading a picture from the web: http and https only (for redirects too), a time-out, the
// program's user agent and a cap on the bytes held.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace file::web {

using Bytes = std::vector<std::uint8_t>;

/// How a download is made.
struct FetchOptions {
  std::chrono::milliseconds timeout{20'000};
  std::string user_agent = "Scrivelle/1.0.0";
  /// The most bytes a body may have; one more ends the download with "tooLarge".
  std::size_t limit = 52'428'800;
  /// The most redirects followed.
  long redirects = 10;
};

/// A body that was downloaded whole, or the failure: "notWeb", "tooLarge" or the client's text.
using Fetched = std::variant<Bytes, std::string>;

/// Downloads the body of `url`, which must begin with "http://" or "https://" exactly.
Fetched fetch_url(const std::string& url, const FetchOptions& options = {});

}  // namespace file::web
