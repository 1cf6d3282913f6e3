/*
 * Turns the faces of a FontDatabase into menu entries, weight lists and bytes for a PDF. Listing
 * opens a face's file to classify its family, and font_weights opens variable faces to read their
 * weight axis. font_file narrows the faces to the family, picks the best match, reads its file
 * whole and passes the bytes to check_font_for_pdf; a step that fails sets its own Failure.
 * instance_font runs the same check on bytes the caller supplies.
 */
#include "file/fonts/fonts.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace file::fonts {

void to_json(nlohmann::json& out, const FontFamily& family) {
  out = {{"family", family.family}, {"isMonospace", family.isMonospace}, {"kind", family.kind}};
}

namespace {

std::string lower_case(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(text.c_str(), gssize(text.size())), g_free);
  return lower ? std::string(lower.get()) : text;
}

// Needs a face with at least one family name. A file that will not open counts as Other, so its
// family still gets listed.
FontKind kind_of(const Face& face) {
  auto opened = FaceData::open(face.file, face.index);
  if (auto* data = std::get_if<FaceData>(&opened)) return classify_face(*data, face.families.front());
  return FontKind::Other;
}

/// The whole file, or the system's text of the failure.
std::variant<Bytes, std::string> read_whole(const std::filesystem::path& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::string(std::strerror(errno));
  Bytes bytes;
  std::uint8_t buffer[1 << 16];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get())) bytes.insert(bytes.end(), buffer, buffer + read);
  // fread stops at the end of the file and on an error alike, so the stream is asked which it was;
  // EIO stands in when errno is 0.
  if (std::ferror(file.get())) return std::string(std::strerror(errno ? errno : EIO));
  return bytes;
}

}  // namespace

std::vector<FontFamily> list_fonts(const FontDatabase& database, std::string_view interface_family) {
  std::vector<FontFamily> families;
  std::map<std::string, std::size_t, std::less<>> at;
  for (const auto& face : database.faces()) {
    const std::string& name = face.families.front();
    if (name.starts_with('.') || (!interface_family.empty() && name == interface_family)) continue;
    if (auto found = at.find(name); found != at.end()) {
      // One fixed-pitch face makes the family monospace, whichever face came first. The kind stays
      // that of the first face, so one file per family is opened.
      if (face.fixed_pitch) families[found->second].isMonospace = true;
      continue;
    }
    at.emplace(name, families.size());
    families.push_back({name, face.fixed_pitch, to_string(kind_of(face))});
  }
  std::vector<std::pair<std::string, FontFamily>> keyed;
  keyed.reserve(families.size());
  // std::move is just a cast here: the family is moved inside emplace_back, after lower_case has
  // read its name.
  for (auto& family : families) keyed.emplace_back(lower_case(family.family), std::move(family));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  families.clear();
  for (auto& [key, family] : keyed) families.push_back(std::move(family));
  return families;
}

std::vector<std::uint16_t> font_weights(const FontDatabase& database, std::string_view family) {
  std::vector<std::uint16_t> weights;
  for (const auto& face : database.faces()) {
    if (face.style != Style::Upright) continue;
    if (std::find(face.families.begin(), face.families.end(), family) == face.families.end()) continue;
    std::optional<Axis> weight_axis;
    if (face.variable) {
      auto opened = FaceData::open(face.file, face.index);
      if (auto* data = std::get_if<FaceData>(&opened))
        for (const auto& axis : data->axes())
          if (axis.tag == tag_of("wght")) weight_axis = axis;
    }
    if (weight_axis) {
      // An axis from 250 to 650 gives 300, 400, 500 and 600.
      for (std::uint16_t w = 100; w <= 900; w += 100)
        if (w >= weight_axis->minimum && w <= weight_axis->maximum) weights.push_back(w);
    } else {
      // Reached by static faces, and by variable ones that will not open or have no wght axis.
      weights.push_back(face.weight_min);
    }
  }
  std::sort(weights.begin(), weights.end());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  return weights;
}

FontFile font_file(const FontDatabase& database, std::string_view family, std::uint16_t weight, bool italic) {
  std::vector<Face> candidates;
  for (const auto& face : database.faces())
    if (has_family(face, family)) candidates.push_back(face);
  auto match = best_match(candidates, weight, italic);
  if (!match) return {FontFile::Failure::NotFound, {}, {}};
  auto read = read_whole(match->file);
  if (auto* failure = std::get_if<std::string>(&read)) return {FontFile::Failure::Unreadable, {}, *failure};
  const Bytes& bytes = std::get<Bytes>(read);
  // The slant is asked for when italic was wanted but the best match is upright; an italic match
  // needs none added.
  bool synthetic_italic = italic && match->style == Style::Upright;
  auto checked = check_font_for_pdf(bytes, match->index, weight, synthetic_italic);
  if (auto* problem = std::get_if<std::string>(&checked)) return {FontFile::Failure::Refused, {}, *problem};
  return {FontFile::Failure::None, std::move(std::get<Bytes>(checked)), {}};
}

std::uint16_t instance_weight(const std::map<std::string, std::string>& headers) {
  constexpr std::uint16_t fallback = 400;
  auto found = headers.find("weight");
  if (found == headers.end()) return fallback;
  std::string_view text = found->second;
  for (char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return fallback;
  // from_chars accepts no plus sign. "+650" gives 650, while a lone "+" leaves empty text and
  // gives 400, as do "70000", which overflows 16 bits, and "700 ", whose blank is left over.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t weight = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), weight);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
  return weight;
}

Checked instance_font(std::span<const std::uint8_t> bytes, std::uint16_t weight) {
  // Tested before the font is parsed; a file of exactly 64 MiB still passes.
  if (bytes.size() > max_instance_bytes) return std::string("The font is too large to make an instance of.");
  return check_font_for_pdf(bytes, 0, weight, false);
}

}  // namespace file::fonts
