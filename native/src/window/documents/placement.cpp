/*
 * Works out where a document window goes and how large it is, in physical pixels, and applies the
 * result through the shell. place_beside is pure arithmetic on values it is given; the functions
 * after it query the shell for scale and monitor and set the size before the position. Sums are
 * made in 64 bits or in doubles and clamped on the way back to 32 bits. When a scale cannot be
 * read, the window is left as it is.
 */
#include "window/documents/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace window::documents {

namespace {

std::int32_t clamp_position(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// NaN is handled first because clamping would let it through, and casting it or an out-of-range
// double to an integer is undefined.
std::int32_t clamp_position(double value) {
  if (std::isnan(value)) return 0;
  value = std::round(value);
  return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t clamp_size(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::uint32_t>(std::clamp(std::round(value), 0.0, 4294967295.0));
}

// Tests the right and bottom edges only; a window that ends exactly on the monitor's edge still
// fits.
bool crosses(std::int64_t x, std::int64_t y, const shell::Size& outer, const shell::Monitor& monitor) {
  return x + outer.width > monitor.position.x + static_cast<std::int64_t>(monitor.size.width) ||
         y + outer.height > monitor.position.y + static_cast<std::int64_t>(monitor.size.height);
}

}  // namespace

std::int32_t scaled_offset(double value, double scale) { return clamp_position(value * scale); }

std::uint32_t scaled_size(double value, double scale) { return clamp_size(value * scale); }

// Tries the shifted position, then the monitor's corner plus the gap, then the reference's own
// position. With scale 1.5 and offset 28 the shift is 42: a reference 1000 wide at x 900 would end
// at 1942, past a monitor 1920 wide at 0, so the corner is tried. Without a monitor the shifted
// position stands.
shell::Placement place_beside(const WindowPlacement& reference, double scale, double offset,
                             std::optional<LogicalSize> size, const std::optional<shell::Monitor>& monitor) {
  shell::Placement result;
  shell::Size outer{reference.outer_width, reference.outer_height};
  if (size) {
    result.content = {scaled_size(size->width, scale), scaled_size(size->height, scale)};
    // The reference's frame (title bar and borders) goes around the new content; a reference
    // whose outer size is below its content size has no frame to add.
    auto frame_w = reference.outer_width > reference.inner_width ? reference.outer_width - reference.inner_width : 0u;
    auto frame_h = reference.outer_height > reference.inner_height ? reference.outer_height - reference.inner_height : 0u;
    // With a content width of 1440 at scale 1.5 and a reference 1016 wide outside and 1000 inside,
    // this is 2160 + 16 = 2176.
    outer = {static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{result.content.width} + frame_w, 4294967295u)),
             static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{result.content.height} + frame_h, 4294967295u))};
  } else {
    result.content = {reference.inner_width, reference.inner_height};
  }

  std::int64_t d = scaled_offset(offset, scale);
  std::int64_t gap = scaled_offset(new_window_gap, scale);
  std::int64_t x = reference.outer_x + d;
  std::int64_t y = reference.outer_y + d;
  if (monitor && crosses(x, y, outer, *monitor)) {
    x = monitor->position.x + gap;
    y = monitor->position.y + gap;
    if (crosses(x, y, outer, *monitor)) {
      x = reference.outer_x;
      y = reference.outer_y;
    }
  }
  result.outer = {clamp_position(x), clamp_position(y)};
  return result;
}

bool set_physical_content_size(shell::Shell& shell, const std::string& label, shell::Size physical) {
  auto scale = shell.scale_factor(label);
  if (!scale) return false;
  // A zero, negative or non-finite scale counts as 1, which keeps the division below meaningful;
  // 1500 physical pixels at scale 1.5 are set as 1000.
  double s = *scale > 0 && std::isfinite(*scale) ? *scale : 1.0;
  shell.set_content_size(label, {clamp_size(physical.width / s), clamp_size(physical.height / s)});
  return true;
}

bool place_beside_window(shell::Shell& shell, const std::string& label, const std::string& reference_label,
                         const WindowPlacement& reference, double offset, std::optional<LogicalSize> size) {
  // The reference's scale sizes the new window; set_physical_content_size then divides by the new
  // window's own scale, so the physical size holds even if the two differ.
  auto scale = shell.scale_factor(reference_label);
  if (!scale) return false;
  auto monitor = shell.current_monitor(reference_label);
  auto result = place_beside(reference, *scale, offset, size, monitor);
  if (!set_physical_content_size(shell, label, result.content)) return false;
  shell.set_outer_position(label, result.outer);
  return true;
}

void place_new_window(shell::Shell& shell, const std::string& label, const bridge::Frame& frame) {
  if (!set_physical_content_size(shell, label, {clamp_size(frame.width), clamp_size(frame.height)})) return;
  shell.set_outer_position(label, {clamp_position(frame.x), clamp_position(frame.y)});
}

}  // namespace window::documents
