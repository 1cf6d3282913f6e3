#pragma once
// Where a new document window goes: beside the window the user works in, at the corner of that
// window's monitor when it would leave the monitor, or exactly over it when neither fits. The
// rules are pure functions; the helpers below them apply a result to a window.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/records.h"
#include "shell/shell.h"
#include "window/documents/documents.h"

namespace window::documents {

/// The gap from a monitor's corner, and the usual offset from the reference window, in logical
/// pixels.
inline constexpr double new_window_gap = 28;
inline constexpr double new_window_offset = 28;

/// `value` × `scale` rounded half away from zero and clamped to the signed 32-bit range; not a
/// number gives 0.
std::int32_t scaled_offset(double value, double scale);
/// `value` × `scale` rounded half away from zero and clamped to 0 … 4294967295.
std::uint32_t scaled_size(double value, double scale);

/// The place of a new window beside a reference window with this placement and scale factor:
/// `offset` logical pixels down and right of it with its content size (or `size`, logical, when
/// given); at the monitor's corner plus the gap when that would cross the monitor's right or
/// bottom edge; at the reference's own position when that crosses too. Without a monitor the
/// offset position is taken as it is.
shell::Placement place_beside(const WindowPlacement& reference, double scale, double offset,
                             std::optional<LogicalSize> size, const std::optional<shell::Monitor>& monitor);

/// Places `label` beside `reference_label`, whose placement is `reference`; false when the
/// reference's scale factor cannot be read or the new window is gone (the window then keeps what
/// it had).
bool place_beside_window(shell::Shell& shell, const std::string& label, const std::string& reference_label,
                         const WindowPlacement& reference, double offset, std::optional<LogicalSize> size);

/// Sets a window's content size (physical pixels) and, when that worked, its outer position.
void place_new_window(shell::Shell& shell, const std::string& label, const bridge::Frame& frame);

/// Sets a window's content size in physical pixels; false when the window is gone. The shell
/// takes logical sizes, so the size is divided by the window's own scale factor.
bool set_physical_content_size(shell::Shell& shell, const std::string& label, shell::Size physical);

}  // namespace window::documents
