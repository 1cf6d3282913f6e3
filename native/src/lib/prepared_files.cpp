#include "lib/prepared_files.h"

#include <algorithm>

namespace lib {

namespace {

/// Whether `key` is an entry of the table itself, not the entry page answered for a path that
/// names none.
bool is_entry(const EmbeddedFiles& files, std::string_view key) {
  const EmbeddedEntry* entry = find_embedded(files, key);
  return entry && entry->key == key;
}

}  // namespace

std::vector<std::string> first_load_keys(const EmbeddedFiles& files, std::string_view html, std::size_t limit) {
  std::vector<std::string> keys;
  for (std::string_view attribute : {" src=\"", " href=\""}) {
    for (auto at = html.find(attribute); at != std::string_view::npos && keys.size() < limit;
         at = html.find(attribute, at + 1)) {
      auto start = at + attribute.size();
      auto end = html.find('"', start);
      if (end == std::string_view::npos) break;
      std::string_view value = html.substr(start, end - start);
      if (value.empty() || value.starts_with("//") || value.find(':') != std::string_view::npos) continue;
      std::string key = value.starts_with("/") ? std::string(value) : "/" + std::string(value);
      if (auto cut = key.find_first_of("?#"); cut != std::string::npos) key.erase(cut);
      if (is_entry(files, key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  return keys;
}

PreparedFiles::~PreparedFiles() {
  if (thread_.joinable()) thread_.join();
}

void PreparedFiles::prepare(EmbeddedFiles files) {
  std::unique_lock lock(mutex_);
  if (planning_ || !planned_.empty()) return;
  // The last round's thread has nothing left to hand out: it ends at once, or after the one
  // file it is decompressing.
  std::thread last = std::move(thread_);
  lock.unlock();
  if (last.joinable()) last.join();
  lock.lock();
  if (planning_ || !planned_.empty()) return;
  files_ = files;
  planning_ = true;
  planned_ = {"/index.html"};
  ready_.clear();
  thread_ = std::thread([this, files] { run(files); });
}

void PreparedFiles::run(const EmbeddedFiles files) {
  auto page = serve_embedded(files, "/index.html");
  std::vector<std::string> keys;
  if (page) {
    std::string_view html(reinterpret_cast<const char*>(page->bytes.data()), page->bytes.size());
    keys = first_load_keys(files, html);
  }
  {
    std::lock_guard lock(mutex_);
    // The page's requests come only once the page itself is served: its files are planned
    // before it is handed out, so none is decompressed twice. A round dropped meanwhile plans
    // nothing, so its files are neither kept nor hold off the next round.
    if (std::find(planned_.begin(), planned_.end(), "/index.html") != planned_.end()) {
      for (const auto& key : keys) planned_.push_back(key);
      ready_["/index.html"] = std::move(page);
    } else {
      keys.clear();
    }
    planning_ = false;
  }
  changed_.notify_all();
  for (const auto& key : keys) {
    {
      std::lock_guard lock(mutex_);
      if (std::find(planned_.begin(), planned_.end(), key) == planned_.end()) continue;
    }
    auto served = serve_embedded(files, key);
    {
      std::lock_guard lock(mutex_);
      if (std::find(planned_.begin(), planned_.end(), key) != planned_.end()) ready_[key] = std::move(served);
    }
    changed_.notify_all();
  }
}

std::optional<ServedFile> PreparedFiles::take(std::string_view request_path) {
  std::unique_lock lock(mutex_);
  if (!files_) return std::nullopt;
  const EmbeddedEntry* entry = find_embedded(*files_, request_path);
  if (!entry) return std::nullopt;
  std::string key(entry->key);
  auto planned = [&] { return std::find(planned_.begin(), planned_.end(), key) != planned_.end(); };
  changed_.wait(lock, [&] { return !planning_ && (!planned() || ready_.contains(key)); });
  if (!planned()) return std::nullopt;
  planned_.erase(std::find(planned_.begin(), planned_.end(), key));
  auto node = ready_.extract(key);
  return node ? std::move(node.mapped()) : std::nullopt;
}

void PreparedFiles::drop() {
  std::lock_guard lock(mutex_);
  planned_.clear();
  ready_.clear();
}

}  // namespace lib
