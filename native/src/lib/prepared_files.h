#pragma once
// The entry page and the files it loads at once, decompressed ahead of their first request.
//
// The web process takes a good while to start; the main thread meanwhile has nothing to do. A
// thread of its own decompresses the entry page and its scripts and style sheets then, so their
// requests are answered at once; a later window's page, loaded by the running web process,
// has its own round. Each prepared file is handed out once and then dropped: the
// interface's files are not kept decompressed in memory.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/embedded_files.h"

namespace lib {

/// The embedded keys that an HTML page loads at once: the `src` and `href` values of its tags that
/// name a file of the own origin by its path ("/assets/x.js" or "assets/x.js"): the `src` values
/// first (the scripts, which the page waits for), then the `href` values, each once, at most
/// `limit` of them. Addresses with a scheme or a host are not the own
/// origin's files and are left out, as are paths that are not embedded.
std::vector<std::string> first_load_keys(const EmbeddedFiles& files, std::string_view html, std::size_t limit = 16);

/// Files decompressed on a thread of its own, each handed out once.
class PreparedFiles {
 public:
  PreparedFiles() = default;
  PreparedFiles(const PreparedFiles&) = delete;
  PreparedFiles& operator=(const PreparedFiles&) = delete;
  /// Waits for the thread.
  ~PreparedFiles();

  /// Starts a round: decompressing "/index.html" and what it loads at once, for a window about
  /// to load its page. Nothing when a round is under way (a file of it not yet taken). The
  /// table's entries must outlive this object.
  void prepare(EmbeddedFiles files);

  /// The prepared file for a request path, taken out; none when the path was not prepared or was
  /// taken before (the caller then serves it itself). A file still being decompressed is waited
  /// for, as that ends sooner than starting over.
  std::optional<ServedFile> take(std::string_view request_path);

  /// Ends the round: drops what was prepared and not taken, and what is still to come. Called
  /// once a page has loaded, when nothing prepared is asked for any more.
  void drop();

 private:
  void run(EmbeddedFiles files);

  std::mutex mutex_;
  std::condition_variable changed_;
  /// The keys the thread will still answer; a key leaves when it is taken.
  std::vector<std::string> planned_;
  std::map<std::string, std::optional<ServedFile>, std::less<>> ready_;
  bool planning_ = false;
  std::optional<EmbeddedFiles> files_;
  std::thread thread_;
};

}  // namespace lib
