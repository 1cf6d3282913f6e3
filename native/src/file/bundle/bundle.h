#pragma once
// TextBundle folders on disk: making one, listing its text file and pictures, tidying away the
// pictures a document no longer uses, and the pictures kept in an `assets` folder beside a
// Markdown file. Each call stands alone.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "file/save/problem.h"

namespace file::bundle {

using file::save::Problem;
using file::save::Result;

/// The listing of a bundle folder.
struct BundleFiles {
  /// The folder's resolved path with a trailing separator.
  std::string root;
  /// The text file's name inside the folder.
  std::string text;
  /// The picture files under `assets`, each "assets/" and its path with "/" separators, sorted.
  std::vector<std::string> assets;
  bool operator==(const BundleFiles&) const = default;
};

void to_json(nlohmann::json& out, const BundleFiles& files);

/// How deep `assets` may nest; deeper folders are left out of a listing.
inline constexpr int kMostAssetDepth = 32;

/// The picture files under a folder, each as `prefix` + "/" + its relative path. Names beginning
/// with "." are left out, and so are names that no picture path may hold (a backslash, bytes
/// that are not UTF-8). A link is never followed into a folder, so a listing stays inside the
/// folder and ends even when links form a loop; a link to a folder is left out, a link to
/// anything else is listed as the link it is. Nothing is answered for a folder that cannot be
/// listed. Unsorted.
std::vector<std::string> list_files_under(const std::filesystem::path& folder, std::string_view prefix);

/// The bundle's text file and its pictures, sorted; `io` when the folder cannot be listed.
Result<BundleFiles> list_bundle(const std::filesystem::path& folder);

/// Makes sure the folder and its `assets` folder exist, writes `info` as `info.json` when there
/// is none yet (an existing one is never changed), and lists the bundle.
Result<BundleFiles> make_bundle(const std::filesystem::path& path, std::string_view info);

/// Lists a bundle; `io` with `not_bundle` as its message when the folder holds no text file.
Result<BundleFiles> bundle_files(const std::filesystem::path& path, std::string_view not_bundle);

/// The sorted picture paths ("assets/…") in the `assets` folder beside the file; with `make` the
/// folder is created first.
Result<std::vector<std::string>> assets_beside(const std::filesystem::path& path, bool make);

/// Removes every listed picture of the bundle that is not exactly one of `keep`, and the folders
/// under `assets` that this empties (never `assets` itself). Only entries the listing found are
/// removed, and a link is removed as a link, so nothing outside the bundle is ever deleted.
/// Stops at the first picture that cannot be removed.
Result<void> remove_assets(const std::filesystem::path& path, const std::vector<std::string>& keep);

}  // namespace file::bundle
