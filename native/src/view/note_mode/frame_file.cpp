/*
 * Reads the saved note-mode frame and removes its file in the same step, whether or not the text
 * proves usable. The parser turns malformed text, wrong fields and impossible numbers alike into
 * none.
 */
#include "view/note_mode/frame_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "bridge/arguments.h"

namespace view::note_mode {

std::optional<bridge::Frame> parse_frame(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value; the conversion below can still
  // throw, which the catch turns into none.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  try {
    auto frame = bridge::arguments::convert<bridge::Frame>(value);
    // NaN compares false with everything, so the size test below would let it through.
    for (double n : {frame.x, frame.y, frame.width, frame.height})
      if (!std::isfinite(n)) return std::nullopt;
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    return frame;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<bridge::Frame> read_note_mode_frame(const std::filesystem::path& folder) {
  auto path = folder / frame_file_name;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return parse_frame(text.str());
}

}  // namespace view::note_mode
