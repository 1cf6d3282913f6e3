#pragma once
// The installed fonts as a list of faces, scanned once per run through fontconfig, and the
// choice of one face for a family, a weight and a style.
//
// Fontconfig's own matching substitutes another family for a missing one; matching here takes
// the exact family and only then weight and style, so a missing font is reported as missing
// instead of another font being embedded in its place.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file::fonts {

enum class Style { Upright, Italic, Oblique };

/// One installed face. A variable face covers a range of weights.
struct Face {
  /// Its family names; the first is its primary name.
  std::vector<std::string> families;
  std::filesystem::path file;
  unsigned index = 0;
  Style style = Style::Upright;
  std::uint16_t weight_min = 400;
  std::uint16_t weight_max = 400;
  /// Fontconfig's width: 100 is normal.
  int width = 100;
  bool fixed_pitch = false;
  bool variable = false;
};

class FontDatabase {
 public:
  /// The installed fonts, scanned on first use; later calls, from any thread, wait for that
  /// scan and then share it.
  static const FontDatabase& installed();
  /// A database of the given font files only (tests and benchmarks).
  static FontDatabase of_files(const std::vector<std::filesystem::path>& files);

  /// The faces in a stable order (by file, then face index).
  const std::vector<Face>& faces() const { return faces_; }

  /// A family name as the fonts know it: the name itself when a face has it, otherwise the
  /// family fontconfig chooses for it (for the desktop's interface font, which may be an
  /// alias such as "Sans"); the name unchanged when there is no match.
  std::string resolve(std::string_view name) const;

 private:
  struct Config;
  explicit FontDatabase(std::shared_ptr<Config> config);
  std::shared_ptr<Config> config_;
  std::vector<Face> faces_;
};

/// The face the CSS font-matching rules choose among faces of one family: width nearest to
/// normal, then style, then weight. None for no faces.
std::optional<Face> best_match(const std::vector<Face>& faces, std::uint16_t weight, bool italic);

/// Whether a face has a family name, compared as CSS does (ASCII letters without case).
bool has_family(const Face& face, std::string_view family);

}  // namespace file::fonts
