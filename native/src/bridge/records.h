#pragma once
// Records that cross the bridge as command arguments. Fields keep their JSON spelling.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace bridge {

/// A window's placement in physical pixels: the outer frame's position and the content size.
struct Frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Frame&) const = default;
};

/// An entry of the recent-files list.
struct Recent {
  std::string path;
  std::string name;
  bool operator==(const Recent&) const = default;
};

/// The recent-files list holds at most this many entries, newest first; the host reads no
/// entry beyond them.
inline constexpr std::size_t most_recent_files = 10;

/// A numbered mark drawn on a screenshot.
struct Mark {
  double x = 0;
  double y = 0;
  double number = 0;
  double radius = 0;
  bool operator==(const Mark&) const = default;
};

inline void to_json(nlohmann::json& out, const Frame& frame) {
  out = {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
}

inline void to_json(nlohmann::json& out, const Recent& recent) {
  out = {{"path", recent.path}, {"name", recent.name}};
}

inline void to_json(nlohmann::json& out, const Mark& mark) {
  out = {{"x", mark.x}, {"y", mark.y}, {"number", mark.number}, {"radius", mark.radius}};
}

}  // namespace bridge
