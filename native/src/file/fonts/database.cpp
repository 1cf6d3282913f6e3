/*
 * Turns what fontconfig knows about fonts into a sorted list of Face records and picks among them.
 * Both factories fill a Config and hand it to the constructor, which scans it once; after that the
 * face list does not change. resolve looks in that list first and asks fontconfig only for a name
 * no face has. best_match works on whatever faces it is given, so the caller has to narrow them to
 * one family beforehand, for which has_family is the test.
 */
#include "file/fonts/database.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace file::fonts {

// Owns the fontconfig handle. Copies of a FontDatabase share one Config, so the handle is
// destroyed once, after the last copy that resolve could use it through is gone.
struct FontDatabase::Config {
  FcConfig* config = nullptr;
  ~Config() {
    if (config) FcConfigDestroy(config);
  }
};

namespace {

// Converts fontconfig's own scale, where regular is 80 and bold is 200, to 400 and 700. The
// conversion answers a negative number for a weight outside its scale, which the clamp turns into
// 1, so the cast to an unsigned type stays in range.
std::uint16_t opentype_weight(double fontconfig_weight) {
  double weight = FcWeightToOpenTypeDouble(fontconfig_weight);
  if (weight < 1) weight = 1;
  if (weight > 1000) weight = 1000;
  return std::uint16_t(std::lround(weight));
}

/// A value of a pattern as a range: a range as given, a number as a range of one.
std::optional<std::pair<double, double>> range_of(FcPattern* pattern, const char* object) {
  FcValue value;
  if (FcPatternGet(pattern, object, 0, &value) != FcResultMatch) return std::nullopt;
  if (value.type == FcTypeInteger) return std::pair{double(value.u.i), double(value.u.i)};
  if (value.type == FcTypeDouble) return std::pair{value.u.d, value.u.d};
  if (value.type == FcTypeRange) {
    double begin = 0, end = 0;
    if (FcRangeGetDouble(value.u.r, &begin, &end)) return std::pair{begin, end};
  }
  return std::nullopt;
}

std::optional<Face> face_of(FcPattern* pattern) {
  Face face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  face.file = reinterpret_cast<const char*>(file);
  // The low 16 bits hold the face's index in its file and the high ones the number of a named
  // instance, so 0x20001 is instance 2 of face 1 and is dropped below. A pattern without an index
  // counts as face 0.
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  // Named instances of a variable font are listed besides the variable face itself; the
  // variable face stands for all of them.
  if (index < 0 || (index >> 16) != 0) return std::nullopt;
  face.index = unsigned(index);
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    face.families.emplace_back(reinterpret_cast<const char*>(family));
  // Keeps the list from being empty, so the primary name can be read as its first element even for
  // a face that names no family.
  if (face.families.empty()) face.families.emplace_back();
  if (auto slant = range_of(pattern, FC_SLANT)) {
    if (slant->first > 0 && slant->first >= FC_SLANT_OBLIQUE) face.style = Style::Oblique;
    else if (slant->first > 0) face.style = Style::Italic;
  }
  if (auto weight = range_of(pattern, FC_WEIGHT)) {
    face.weight_min = opentype_weight(weight->first);
    // The max keeps the range from running backwards, which weight_rank relies on when it takes
    // the nearer end.
    face.weight_max = std::max(face.weight_min, opentype_weight(weight->second));
  }
  if (auto width = range_of(pattern, FC_WIDTH)) face.width = int(std::lround(width->first));
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
  face.fixed_pitch = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
  FcBool variable = FcFalse;
  FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable);
  face.variable = variable == FcTrue;
  return face;
}

std::vector<Face> scan(FcConfig* config) {
  std::vector<Face> faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SLANT, FC_WEIGHT, FC_WIDTH, FC_SPACING,
                                          FC_VARIABLE, nullptr);
  // An empty pattern matches every font in the configuration. The object set limits what each
  // answer carries, so a property that face_of reads must also be named there.
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i)
      if (auto face = face_of(set->fonts[i])) faces.push_back(std::move(*face));
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // Fontconfig promises no order, and best_match settles ties by position, so sorting keeps the
  // choice the same from run to run.
  std::sort(faces.begin(), faces.end(),
            [](const Face& a, const Face& b) { return std::tie(a.file, a.index) < std::tie(b.file, b.index); });
  return faces;
}

bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// Rank of a width: normal first, then narrower ones from the widest down, then wider ones.
int width_rank(int width) {
  // With 100 first at 0, a width of 75 ranks 25, 50 ranks 50 and 125 ranks 1125. The 1000 puts
  // every wider face behind every narrower one.
  if (width == 100) return 0;
  if (width < 100) return 100 - width;
  return 1000 + width;
}

// The slanted styles stand in for each other before upright does. For upright text, oblique comes
// ahead of italic.
int style_rank(Style style, bool italic) {
  if (italic) return style == Style::Italic ? 0 : style == Style::Oblique ? 1 : 2;
  return style == Style::Upright ? 0 : style == Style::Oblique ? 1 : 2;
}

/// Rank of a face's weights for the asked weight by the CSS rules; 0 inside the face's range.
int weight_rank(const Face& face, int weight) {
  if (weight >= face.weight_min && weight <= face.weight_max) return 0;
  bool above = face.weight_min > weight;
  int nearest = above ? face.weight_min : face.weight_max;
  int distance = std::abs(nearest - weight);
  // Asked for 450, a face of 500 ranks 50, one of 400 ranks 2050 and one of 600 ranks 4150. The
  // steps of 2000 are larger than any distance between two weights from 1 to 1000, so the groups
  // do not mix.
  if (weight >= 400 && weight <= 500) {
    // Heavier ones up to 500 first, then lighter ones, then heavier ones beyond 500.
    if (above && nearest <= 500) return distance;
    if (!above) return 2000 + distance;
    return 4000 + distance;
  }
  // Below 400 lighter faces come first: asked for 300, a face of 200 ranks 100 and one of 400
  // ranks 2100. Above 500 it is the other way round.
  if (weight < 400) return above ? 2000 + distance : distance;
  return above ? distance : 2000 + distance;
}

}  // namespace

FontDatabase::FontDatabase(std::shared_ptr<Config> config) : config_(std::move(config)) {
  faces_ = scan(config_->config);
}

const FontDatabase& FontDatabase::installed() {
  static const FontDatabase database = [] {
    auto config = std::make_shared<Config>();
    config->config = FcInitLoadConfigAndFonts();
    return FontDatabase(config);
  }();
  return database;
}

FontDatabase FontDatabase::of_files(const std::vector<std::filesystem::path>& files) {
  auto config = std::make_shared<Config>();
  config->config = FcConfigCreate();
  for (const auto& file : files)
    FcConfigAppFontAddFile(config->config, reinterpret_cast<const FcChar8*>(file.c_str()));
  return FontDatabase(config);
}

std::string FontDatabase::resolve(std::string_view name) const {
  for (const auto& face : faces_)
    if (std::find(face.families.begin(), face.families.end(), name) != face.families.end()) return std::string(name);
  std::string result(name);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(result.c_str()));
  if (!pattern) return result;
  // FcFontMatch expects both substitutions to have been made on the pattern: the configuration's
  // rules, which expand aliases, and then the defaults for what is still unset.
  FcConfigSubstitute(config_->config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config_->config, pattern, &outcome)) {
    // The string belongs to the match, so it is copied into result before the match is destroyed.
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
      result = reinterpret_cast<const char*>(family);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}

bool has_family(const Face& face, std::string_view family) {
  return std::any_of(face.families.begin(), face.families.end(),
                     [&](const std::string& name) { return ascii_equal(name, family); });
}

std::optional<Face> best_match(const std::vector<Face>& faces, std::uint16_t weight, bool italic) {
  const Face* best = nullptr;
  std::tuple<int, int, int> best_rank{std::numeric_limits<int>::max(), 0, 0};
  for (const auto& face : faces) {
    // Tuples compare from left to right, so a better width beats any style, and a better style
    // beats any weight. The strict comparison below keeps the earlier face on a tie.
    std::tuple<int, int, int> rank{width_rank(face.width), style_rank(face.style, italic), weight_rank(face, weight)};
    if (!best || rank < best_rank) best = &face, best_rank = rank;
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace file::fonts
