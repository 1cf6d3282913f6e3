#pragma once
// Building a new document window, placing it and finishing it the way every document window is
// finished (also the window "main" at start-up).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/records.h"
#include "window/documents/documents.h"

namespace lib {
struct App;
}

namespace window::documents {

/// How long a finished window may stay hidden before it is shown anyway (its interface failed to
/// load or to mount).
inline constexpr std::chrono::milliseconds show_fallback_delay{3000};

/// What `open_document_window` hands to the building of a window.
struct NewWindow {
  std::string label;
  std::optional<json> scenario;
  /// The window to place the new one beside.
  std::optional<std::string> reference_label;
  /// Logical pixels: 28 beside the focused window, 0 over an earlier scenario window.
  double offset = 0;
  std::optional<WindowPlacement> last_placement;
};

/// Builds, places and finishes a registered window, on the main thread. When the window cannot
/// be built its entry is removed and nothing else happens.
void new_window_task(lib::App& app, const NewWindow& window);

/// Hides the menu bar, starts the accent listener, colours the caption for the window's theme and
/// arms the fallback that shows the window when it is still hidden after 3 seconds.
void finish_window(lib::App& app, const std::string& label);

/// The note-mode frame left from the last run, for "main" only; reading it removes its file.
std::optional<bridge::Frame> restore_note_mode_frame(lib::App& app, const std::string& label);

/// Where note mode keeps the frame file of a window: the configuration folder, for "main" only.
std::optional<std::filesystem::path> note_mode_frame_folder(lib::App& app, const std::string& label);

/// The initialisation script of a scenario window: on the first page load of the window it stores
/// the scenario under `develop.scene` in session storage, and marks `develop.opened`.
std::string scenario_script(const json& scenario);

}  // namespace window::documents
