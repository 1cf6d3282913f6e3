/*
 * Reads and edits TextBundle folders directly on the file system, with no state kept between
 * calls. Calls that take a document's path resolve it first; list_into then walks the assets
 * folder into relative paths, which the listing calls sort. make_bundle, bundle_files and
 * remove_assets all go through list_bundle and pass on its problem when it fails. Only
 * bundle_files also checks where links lead, and for that it needs the folder in canonical form.
 */
#include "file/bundle/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <span>
#include <system_error>

#include "file/save/encoding.h"
#include "file/save/save.h"

namespace file::bundle {

namespace fs = std::filesystem;
using file::save::io_problem;

namespace {

bool is_listable_name(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.find('\\') != std::string::npos) return false;
  return file::save::is_utf8({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
}

// The first folder counts as depth 1, so a limit of 32 leaves room for 31 levels of folders below
// it. A folder that cannot be opened adds nothing and an entry whose lstat fails is skipped, so
// one unreadable subfolder does not lose the rest of the listing.
void list_into(const fs::path& folder, const std::string& prefix, int depth, std::vector<std::string>& out) {
  if (depth > kMostAssetDepth) return;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) break;
    std::string name = entries->path().filename().string();
    if (!is_listable_name(name)) continue;
    std::string relative = prefix + "/" + name;
    struct stat own;
    if (::lstat(entries->path().c_str(), &own) != 0) continue;
    if (S_ISDIR(own.st_mode)) {
      list_into(entries->path(), relative, depth + 1, out);
    } else if (S_ISLNK(own.st_mode)) {
      // stat follows the link where lstat did not. It fails for a link that leads nowhere, which
      // therefore counts as no folder and is listed, so remove_assets can still unlink it.
      struct stat through;
      bool is_folder = ::stat(entries->path().c_str(), &through) == 0 && S_ISDIR(through.st_mode);
      if (!is_folder) out.push_back(std::move(relative));
    } else {
      out.push_back(std::move(relative));
    }
  }
}

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string with_separator(const fs::path& folder) {
  std::string root = folder.string();
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

/// The `io` problem of a folder that cannot be listed, with the system's text.
Problem unlistable(const fs::path& folder) {
  // The caller has no error code at this point, so the folder is opened once more just to obtain
  // one. If that succeeds, there is no system text to give and the fixed one is used.
  std::error_code error;
  fs::directory_iterator probe(folder, error);
  return error ? io_problem(error.value()) : Problem::io("The folder cannot be listed.");
}

/// Whether a listed asset is a file of the bundle's own: reached, through any links, inside the
/// bundle's folder. A link that leads out of the bundle, or nowhere, is not read as its picture:
/// a bundle from elsewhere could otherwise carry off any file of the user's (a key, say) into the
/// next TextPack written from it.
bool is_own_asset(const fs::path& canonical_folder, const fs::path& file) {
  std::error_code error;
  fs::path reached = fs::canonical(file, error);
  if (error || !fs::is_regular_file(reached, error)) return false;
  const std::string& inside = canonical_folder.native();
  // The separator check keeps siblings out: for the folder /a/b, the path /a/bc/x.png starts with
  // the same text but has "c" where "/" must stand. The length check comes first so that the index
  // is in range.
  return reached.native().size() > inside.size() && reached.native().starts_with(inside) &&
         reached.native()[inside.size()] == '/';
}

Result<void> make_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return io_problem(error.value());
  if (!fs::is_directory(folder, error)) return io_problem(ENOTDIR);
  return {};
}

}  // namespace

void to_json(nlohmann::json& out, const BundleFiles& files) {
  out = {{"root", files.root}, {"text", files.text}, {"assets", files.assets}};
}

std::vector<std::string> list_files_under(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> out;
  list_into(folder, std::string(prefix), 1, out);
  return out;
}

Result<BundleFiles> list_bundle(const fs::path& folder) {
  auto text = file::save::bundle_text_file(folder);
  if (!text) return unlistable(folder);
  return BundleFiles{with_separator(folder), *text, sorted(list_files_under(folder / "assets", "assets"))};
}

Result<BundleFiles> make_bundle(const fs::path& path, std::string_view info) {
  fs::path folder = file::save::resolve_path(path);
  if (auto made = make_folders(folder / "assets"); !made) return made.problem();
  fs::path info_file = folder / "info.json";
  struct stat existing;
  // lstat looks at the entry itself, so even an info.json that is a link to nowhere counts as
  // existing and is left alone.
  if (::lstat(info_file.c_str(), &existing) != 0) {
    auto written = file::save::write_safely(
        info_file, {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()});
    if (!written) return written.problem();
  }
  return list_bundle(folder);
}

Result<BundleFiles> bundle_files(const fs::path& path, std::string_view not_bundle) {
  fs::path folder = file::save::resolve_path(path);
  auto listed = list_bundle(folder);
  if (!listed) return listed;
  std::error_code error;
  if (!fs::is_regular_file(folder / listed.value().text, error)) return Problem::io(std::string(not_bundle));
  fs::path canonical_folder = fs::canonical(folder, error);
  if (error) return io_problem(error.value());
  auto& assets = listed.value().assets;
  std::erase_if(assets, [&](const std::string& asset) { return !is_own_asset(canonical_folder, folder / asset); });
  return listed;
}

Result<std::vector<std::string>> assets_beside(const fs::path& path, bool make) {
  fs::path assets = file::save::resolve_path(path).parent_path() / "assets";
  // Without make, a missing folder gives an empty list and not a problem, because the walk ignores
  // a folder it cannot open.
  if (make) {
    if (auto made = make_folders(assets); !made) return made.problem();
  }
  return sorted(list_files_under(assets, "assets"));
}

Result<void> remove_assets(const fs::path& path, const std::vector<std::string>& keep) {
  fs::path folder = file::save::resolve_path(path);
  auto listed = list_bundle(folder);
  if (!listed) return listed.problem();
  const std::set<std::string> kept(keep.begin(), keep.end());
  const fs::path assets = folder / "assets";
  for (const auto& asset : listed.value().assets) {
    if (kept.contains(asset)) continue;
    fs::path file = folder / asset;
    // unlink removes a link itself, never what it points to.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return io_problem(errno);
    // Climbs from the removed file: after assets/a/b/x.png it tries assets/a/b, then assets/a, and
    // stops at assets. rmdir refuses a folder that still holds anything, including names the
    // listing left out, and that ends the climb without being a problem.
    for (fs::path current = file.parent_path(); current != assets && current.native().starts_with(assets.native());
         current = current.parent_path()) {
      if (::rmdir(current.c_str()) != 0) break;
    }
  }
  return {};
}

}  // namespace file::bundle
