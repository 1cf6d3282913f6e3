/*
 * Picks names for new documents and backup copies by asking the file system what exists; nothing
 * is created here. free_name tries the stem, then numbered candidates until one names nothing.
 * copy_place splits a document path into a folder for its copies and their extension,
 * copy_file_name builds numbered file names, and is_copy_name judges a name by its text alone.
 */
#include "file/save/name.h"

#include <sys/stat.h>

#include <charconv>

namespace file::save {
namespace fs = std::filesystem;

namespace {

// A name is taken when its metadata can be read through links; a dangling link names nothing.
bool names_something(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string with_extension(std::string_view stem, std::string_view extension) {
  std::string name(stem);
  name += '.';
  name += extension;
  return name;
}

}  // namespace

std::string free_name(const fs::path& directory, std::string_view stem, std::string_view extension) {
  if (!names_something(directory / with_extension(stem, extension))) return std::string(stem);
  std::string_view base = stem;
  // Wider than the 32-bit numbers a stem may end in, so counting on from the largest never wraps.
  std::uint64_t number = 2;
  if (auto space = stem.rfind(' '); space != std::string_view::npos && space > 0) {
    std::string_view digits = stem.substr(space + 1);
    std::uint32_t found = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), found);
    bool is_number = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    // "Report 1" is not taken as counted, so when it exists the next try is "Report 1 2". A number
    // beyond 32 bits fails to parse and likewise stays in the base.
    if (is_number && found >= 2) {
      base = stem.substr(0, space);
      number = std::uint64_t(found) + 1;
    }
  }
  for (;; ++number) {
    std::string candidate = std::string(base) + " " + std::to_string(number);
    if (!names_something(directory / with_extension(candidate, extension))) return candidate;
  }
}

std::optional<CopyPlace> copy_place(const fs::path& document) {
  fs::path parent = document.parent_path();
  fs::path stem = document.stem();
  if (parent.empty() || stem.empty() || !document.has_filename()) return std::nullopt;
  std::string extension = document.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  fs::path stem_path = parent / stem;
  // Without an extension the stem is the document's own path, which no folder can take, so "Notes"
  // gets "Notes copies".
  if (stem_path != document) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as taken; the status call
    // below does follow them, so a link to a folder is accepted.
    auto own = fs::symlink_status(stem_path, error);
    bool is_free = own.type() == fs::file_type::not_found;
    if (is_free || fs::is_directory(fs::status(stem_path, error))) return CopyPlace{stem_path, extension};
  }
  return CopyPlace{parent / (stem.string() + " copies"), extension};
}

std::string copy_file_name(std::string_view name, std::uint64_t n, std::string_view extension) {
  std::string file(name);
  if (n > 1) file += " " + std::to_string(n);
  if (!extension.empty()) {
    file += '.';
    file += extension;
  }
  return file;
}

bool is_copy_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace file::save
