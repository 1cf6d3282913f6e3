#pragma once
// The note-mode frame file: `.note-mode-frame.json` in the configuration folder holds the frame
// the window "main" had before it last shrank into a note, and exists only while it is one.

#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/records.h"

namespace view::note_mode {

inline constexpr std::string_view frame_file_name = ".note-mode-frame.json";

/// Reads the frame file in `folder` and removes it; none when it cannot be read or holds no
/// frame (finite numbers, a size above zero).
std::optional<bridge::Frame> read_note_mode_frame(const std::filesystem::path& folder);

/// The frame a text holds, or none.
std::optional<bridge::Frame> parse_frame(std::string_view text);

}  // namespace view::note_mode
