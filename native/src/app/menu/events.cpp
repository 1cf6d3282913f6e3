/*
 * Sends a chosen item's id to the one place that handles it, testing in a fixed order: developer
 * prefixes, window sizes, recent files, the host's own ids, then the focused document window. Only
 * "open" has a fallback when no such window exists; other ids left over at that point are dropped.
 * Ids with numbers in them are parsed strictly before anything acts on them.
 */
#include "app/menu/events.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "bridge/events.h"

namespace app::menu {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

/// A decimal number (fractions and exponents allowed, an optional leading "+"), the whole text.
std::optional<double> decimal_of(std::string_view text) {
  // std::from_chars does not accept a leading "+", so it is taken off here; the next check then
  // refuses "+-5" and "++5".
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the end means trailing text, so "800px" is no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// Digits with an optional leading "+"; an index too large for any list reads as the largest.
std::optional<std::size_t> index_of(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The largest index is passed on to `recent_path`, which answers none for an index past its end.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
  return value;
}

bool is_developer_id(std::string_view id) {
  return id == "recordEvents" || id == "takeAll" || id == "stopTaking" || id == "takePreview" ||
         id == "takeCurrent" || id == "preview";
}

template <typename F, typename... Args>
void run(const F& route, Args&&... args) {
  if (route) route(std::forward<Args>(args)...);
}

}  // namespace

std::optional<shell::Size> window_size_of(std::string_view rest) {
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto width = decimal_of(rest.substr(0, colon));
  auto height = decimal_of(rest.substr(colon + 1));
  if (!width || !height) return std::nullopt;
  // std::from_chars also reads "inf" and "nan", hence the finite test. The range is checked before
  // rounding: 0.6 is refused although it would round to 1, and 799.5 becomes 800.
  auto in_range = [](double v) { return std::isfinite(v) && v >= 1 && v <= 32767; };
  if (!in_range(*width) || !in_range(*height)) return std::nullopt;
  return shell::Size{static_cast<std::uint32_t>(std::lround(*width)), static_cast<std::uint32_t>(std::lround(*height))};
}

void on_menu_event(lib::App& app, const MenuRoutes& routes, std::string_view id) {
  const std::string text(id);
  auto focused = [&]() -> std::optional<std::string> {
    // An unset route counts as no focused window.
    return routes.focused_document_window ? routes.focused_document_window(app) : std::nullopt;
  };

  if (starts_with(id, "scenario:") || starts_with(id, "scenarios:")) return run(routes.developer, app, text);

  constexpr std::string_view window_size = "windowSize:";
  // Without a second colon the id is not treated as a size and goes on to the later tests; with
  // one, unreadable numbers end the handling here.
  if (starts_with(id, window_size) && id.substr(window_size.size()).find(':') != std::string_view::npos) {
    auto size = window_size_of(id.substr(window_size.size()));
    if (!size) return;
    if (auto label = focused()) app.shell.set_content_size(*label, *size);
    return;
  }

  constexpr std::string_view recent = "recent:";
  if (starts_with(id, recent)) {
    // A rest that is not all digits falls through and can reach the focused window as an ordinary
    // menu id.
    if (auto index = index_of(id.substr(recent.size()))) {
      if (!routes.recent_path) return;
      if (auto path = routes.recent_path(*index)) run(routes.open_path, app, *path);
      return;
    }
  }

  if (id == "new") return run(routes.new_window, app);
  if (id == "quit") return run(routes.quit, app);
  if (id == "clearRecent") return run(routes.clear_recent, app);
  if (is_developer_id(id)) return run(routes.developer, app, text);

  // The focused window comes before the host's dialog, so "open" reaches the dialog only when no
  // document window has the focus.
  if (auto label = focused()) {
    bridge::emit_menu(app, *label, text);
    return;
  }
  if (id == "open") run(routes.open_dialog, app);
}

}  // namespace app::menu
