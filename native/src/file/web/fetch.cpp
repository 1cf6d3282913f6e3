#include "file/web/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace file::web {

namespace {

/// The client library is set up once, on first use; a failed set-up is tried again next time.
std::string ready_client() {
  static std::mutex mutex;
  static bool is_ready = false;
  std::lock_guard lock(mutex);
  if (is_ready) return {};
  CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return curl_easy_strerror(code);
  is_ready = true;
  return {};
}

struct Download {
  Bytes body;
  std::size_t limit;
  bool is_too_large = false;
};

std::size_t take(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  std::size_t length = size * count;
  if (length > download->limit - download->body.size()) {
    download->is_too_large = true;
    return 0;  // ends the transfer
  }
  download->body.insert(download->body.end(), data, data + length);
  return length;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

Fetched fetch_url(const std::string& url, const FetchOptions& options) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::string("notWeb");
  if (auto problem = ready_client(); !problem.empty()) return problem;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::string("The web client could not be started.");
  Download download{{}, options.limit};
  char message[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Only the web's own schemes, also where a redirect points.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.redirects);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
  // A body announced as larger than the cap is refused before it is read.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.limit));
  CURLcode code = curl_easy_perform(handle);
  if (download.is_too_large || code == CURLE_FILESIZE_EXCEEDED) return std::string("tooLarge");
  if (code != CURLE_OK) return std::string(message[0] ? message : curl_easy_strerror(code));
  return std::move(download.body);
}

}  // namespace file::web
