#include "file/web/fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <type_traits>

namespace file::web {

namespace {

/// The client library's functions. The library is loaded on the first download, not with the
/// program: it and the libraries it pulls in (TLS, LDAP, SSH, SASL …) are a dozen more to load
/// and set up at every start, for a feature most starts never use (measured: about 15 ms before
/// `main`).
struct Client {
  CURLcode (*global_init)(long);
  const char* (*easy_strerror)(CURLcode);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_cleanup)(CURL*);
};

/// Loads the library and resolves its functions; the failure's text when it cannot.
std::string load_client(Client& client) {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = ::dlerror();
    return std::string("The web client library could not be loaded: ") + (reason ? reason : "unknown failure");
  }
  bool complete = true;
  auto resolve = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
    complete = complete && function != nullptr;
  };
  resolve(client.global_init, "curl_global_init");
  resolve(client.easy_strerror, "curl_easy_strerror");
  resolve(client.easy_init, "curl_easy_init");
  resolve(client.easy_setopt, "curl_easy_setopt");
  resolve(client.easy_perform, "curl_easy_perform");
  resolve(client.easy_cleanup, "curl_easy_cleanup");
  // The library stays loaded for the life of the program, as a linked one would.
  if (!complete) return "The web client library lacks a function this program needs.";
  return {};
}

/// The client, loaded and set up once, on first use; a failed set-up is tried again next time.
/// Writes the failure's text to `problem` and answers null when it is not ready.
const Client* ready_client(std::string& problem) {
  static std::mutex mutex;
  static Client client{};
  static bool is_loaded = false;
  static bool is_ready = false;
  std::lock_guard lock(mutex);
  if (is_ready) return &client;
  if (!is_loaded) {
    if (problem = load_client(client); !problem.empty()) return nullptr;
    is_loaded = true;
  }
  CURLcode code = client.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    problem = client.easy_strerror(code);
    return nullptr;
  }
  is_ready = true;
  return &client;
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

}  // namespace

Fetched fetch_url(const std::string& url, const FetchOptions& options) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::string("notWeb");
  std::string problem;
  const Client* client = ready_client(problem);
  if (!client) return problem;
  auto cleanup = [client](CURL* easy) { client->easy_cleanup(easy); };
  std::unique_ptr<CURL, decltype(cleanup)> easy(client->easy_init(), cleanup);
  if (!easy) return std::string("The web client could not be started.");
  Download download{{}, options.limit};
  char message[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  auto set = client->easy_setopt;
  set(handle, CURLOPT_URL, url.c_str());
  // Only the web's own schemes, also where a redirect points.
  set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(handle, CURLOPT_FOLLOWLOCATION, 1L);
  set(handle, CURLOPT_MAXREDIRS, options.redirects);
  set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  set(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
  set(handle, CURLOPT_NOSIGNAL, 1L);
  set(handle, CURLOPT_FAILONERROR, 1L);
  set(handle, CURLOPT_ACCEPT_ENCODING, "");
  set(handle, CURLOPT_ERRORBUFFER, message);
  set(handle, CURLOPT_WRITEFUNCTION, take);
  set(handle, CURLOPT_WRITEDATA, &download);
  // A body announced as larger than the cap is refused before it is read.
  set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.limit));
  CURLcode code = client->easy_perform(handle);
  if (download.is_too_large || code == CURLE_FILESIZE_EXCEEDED) return std::string("tooLarge");
  if (code != CURLE_OK) return std::string(message[0] ? message : client->easy_strerror(code));
  return std::move(download.body);
}

}  // namespace file::web
