#pragma once
// Names for new files: a free name for a new document, and the folder and names of backup copies.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file::save {

/// A stem such that stem + "." + extension names nothing in the directory: the stem itself when
/// free, else the stem's base followed by a blank and the first free number. A stem that ends
/// in a blank and a number of at least 2 counts on from that number ("Report 4" gives
/// "Report 5"); every other stem counts from 2. A missing directory gives the stem unchanged.
std::string free_name(const std::filesystem::path& directory, std::string_view stem, std::string_view extension);

/// Where a document's backup copies go, and the extension its copies take.
struct CopyPlace {
  std::filesystem::path folder;
  /// The document's extension without its dot; empty when it has none.
  std::string extension;
};

/// The copies folder of a document: the folder beside it named after its stem ("Notes" for
/// Notes.md) while nothing but a folder takes that name, else the stem followed by " copies".
/// None when the path has no parent folder or no file name.
std::optional<CopyPlace> copy_place(const std::filesystem::path& document);

/// The file name of a copy's n-th candidate: `name` with the extension for n = 1, then
/// `name` + " n" with the extension.
std::string copy_file_name(std::string_view name, std::uint64_t n, std::string_view extension);

/// Whether a text can stand as a copy's name: not empty, neither "." nor "..", and without a
/// path separator or NUL, so a copy never lands outside its copies folder.
bool is_copy_name(std::string_view name);

}  // namespace file::save
