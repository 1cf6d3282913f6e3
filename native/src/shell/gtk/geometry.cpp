// Window geometry: sizes and positions in physical pixels, window states and monitors.
#include "shell/gtk/impl.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace shell {

// Takes logical pixels, unlike the outer setters below. Each side is raised to at least 1, since
// GTK refuses to resize a window to zero.
void GtkShell::set_content_size(const std::string& label, Size logical) {
  if (Window* w = impl_->find(label))
    gtk_window_resize(w->window, std::max<int>(1, logical.width), std::max<int>(1, logical.height));
}

void GtkShell::set_outer_position(const std::string& label, Position physical) {
  if (Window* w = impl_->find(label)) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    // GTK moves windows in logical pixels, and the integer division drops the remainder: at scale
    // 2, a physical x of 301 becomes 150.
    gtk_window_move(w->window, physical.x / scale, physical.y / scale);
  }
}

// GTK can only resize the content, so the frame is taken off the wanted outer size first and the
// rest is turned into logical pixels. With a frame 20 wide and 60 high at scale 2, a physical 1000
// by 800 becomes a content size of 490 by 370.
void GtkShell::set_outer_size(const std::string& label, Size physical) {
  Window* w = impl_->find(label);
  if (!w) return;
  auto outer = outer_size(label), inner = inner_size(label);
  double scale = scale_factor(label).value_or(1);
  // The sizes are unsigned, so they are cast before subtracting. A wanted size smaller than the
  // frame then gives a negative number, which the clamp below turns into 1, instead of wrapping
  // round to a huge one. While the frame is unknown, outer_size returns the inner size and the
  // difference is 0.
  int frame_w = outer && inner ? int(outer->width) - int(inner->width) : 0;
  int frame_h = outer && inner ? int(outer->height) - int(inner->height) : 0;
  int width = int(std::lround((int(physical.width) - frame_w) / scale));
  int height = int(std::lround((int(physical.height) - frame_h) / scale));
  gtk_window_resize(w->window, std::max(1, width), std::max(1, height));
}

// This is a request to the window manager. is_maximized reads the state the window manager reports
// back, so it may still give the old answer right after this call.
void GtkShell::set_maximized(const std::string& label, bool maximized) {
  if (Window* w = impl_->find(label)) maximized ? gtk_window_maximize(w->window) : gtk_window_unmaximize(w->window);
}

void GtkShell::set_fullscreen(const std::string& label, bool fullscreen) {
  if (Window* w = impl_->find(label)) fullscreen ? gtk_window_fullscreen(w->window) : gtk_window_unfullscreen(w->window);
}

std::optional<double> GtkShell::scale_factor(const std::string& label) const {
  if (const Window* w = impl_->find(label)) return gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  return std::nullopt;
}

// Asks the window manager to announce the frame it would give a window that is not mapped yet. The
// window must be realized, since the message carries its X id; elsewhere than on X11 nothing is
// sent. The answer comes later as a change of the _NET_FRAME_EXTENTS property, which
// announced_frame reads.
void request_frame_extents(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk_window_get_display(gdk))) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = gdk_x11_display_get_xdisplay(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_window_get_xid(gdk);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  // The message goes to the root window with the substructure masks, because that is where a
  // window manager listens for requests from clients.
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Xlib buffers what it sends; the flush gets the request out now and not with some later call.
  XFlush(x);
}

namespace {

/// The widths of the window manager's frame — left, right, top, bottom, in logical pixels — as
/// it announces them on the window; none before it has.
std::optional<std::array<int, 4>> announced_frame(GdkWindow* gdk, int scale) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  // The length asked for counts four bytes for each 32-bit item, so 4 * 4 covers the four widths.
  if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format, &length, &data))
    return std::nullopt;
  std::optional<std::array<int, 4>> widths;
  // Items of format 32 come as longs.
  if (format == 32 && data && static_cast<std::size_t>(length) >= 4 * sizeof(long)) {
    const long* values = reinterpret_cast<const long*>(data);
    // The property is in physical pixels. At scale 2, a title bar announced as 74 high becomes 37.
    widths = std::array<int, 4>{int(values[0]) / scale, int(values[1]) / scale, int(values[2]) / scale,
                                int(values[3]) / scale};
  }
  g_free(data);
  return widths;
}

/// The outer frame in logical pixels: from the frame the window manager announced, which it does
/// on request before the window is mapped, else from the mapped window's frame.
std::optional<GdkRectangle> frame_extents(const Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  // A window that is not realized has no GdkWindow, and so neither a property nor a frame to read.
  if (!gdk) return std::nullopt;
  bool mapped = gtk_widget_get_mapped(GTK_WIDGET(w.window));
  if (auto widths = announced_frame(gdk, gtk_widget_get_scale_factor(GTK_WIDGET(w.window)))) {
    auto [left, right, top, bottom] = *widths;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w.window, &width, &height);
    if (mapped) {
      // The origin is the content's corner on the screen, so the frame's corner lies further left
      // and up. Content at (110, 140) with a left border of 10 and a top of 40 gives a frame at
      // (100, 100).
      gdk_window_get_origin(gdk, &x, &y);
      x -= left;
      y -= top;
    } else {
      // An unmapped window has no place on the screen yet, so GTK's own idea of its position is
      // used without a shift.
      gtk_window_get_position(w.window, &x, &y);
    }
    return GdkRectangle{x, y, width + left + right, height + top + bottom};
  }
  // Without an announcement only a mapped window has a frame that GDK can measure.
  if (!mapped) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}

}  // namespace

std::optional<Position> GtkShell::outer_position(const std::string& label) const {
  const Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  // frame_extents works in logical pixels; the scale is applied here, once. Without a frame, the
  // position GTK holds for the window stands in.
  if (auto frame = frame_extents(*w)) return Position{frame->x * scale, frame->y * scale};
  int x = 0, y = 0;
  gtk_window_get_position(w->window, &x, &y);
  return Position{x * scale, y * scale};
}

std::optional<Size> GtkShell::outer_size(const std::string& label) const {
  const Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  if (auto frame = frame_extents(*w))
    return Size{std::uint32_t(frame->width * scale), std::uint32_t(frame->height * scale)};
  // With the frame unknown, the outer size equals the inner one. set_outer_size relies on this to
  // count the frame as zero.
  return inner_size(label);
}

std::optional<Size> GtkShell::inner_size(const std::string& label) const {
  const Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  int width = 0, height = 0;
  gtk_window_get_size(w->window, &width, &height);
  return Size{std::uint32_t(width * scale), std::uint32_t(height * scale)};
}

namespace {
// Keeps two cases apart: no window gives nullopt, while a window not yet realized gives an empty
// state. The queries below therefore answer "unknown" for a missing label and false for an
// unrealized window.
std::optional<GdkWindowState> state_of(const Window* w) {
  if (!w) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}
}  // namespace

std::optional<bool> GtkShell::is_fullscreen(const std::string& label) const {
  auto state = state_of(impl_->find(label));
  return state ? std::optional((*state & GDK_WINDOW_STATE_FULLSCREEN) != 0) : std::nullopt;
}

std::optional<bool> GtkShell::is_maximized(const std::string& label) const {
  auto state = state_of(impl_->find(label));
  return state ? std::optional((*state & GDK_WINDOW_STATE_MAXIMIZED) != 0) : std::nullopt;
}

std::optional<bool> GtkShell::is_minimized(const std::string& label) const {
  auto state = state_of(impl_->find(label));
  return state ? std::optional((*state & GDK_WINDOW_STATE_ICONIFIED) != 0) : std::nullopt;
}

// Tells whether the window has been shown, not whether the user can see it: a minimized or covered
// window still counts as visible.
std::optional<bool> GtkShell::is_visible(const std::string& label) const {
  if (const Window* w = impl_->find(label)) return gtk_widget_get_visible(GTK_WIDGET(w->window)) != 0;
  return std::nullopt;
}

std::optional<bool> GtkShell::is_focused(const std::string& label) const {
  if (const Window* w = impl_->find(label)) return gtk_window_is_active(w->window) != 0;
  return std::nullopt;
}

std::optional<bool> GtkShell::is_responsive(const std::string& label) const {
  if (const Window* w = impl_->find(label)) return webkit_web_view_get_is_web_process_responsive(w->view) != 0;
  return std::nullopt;
}

namespace {
// GDK gives the monitor's geometry and work area in logical pixels, and both are scaled by the
// monitor's own factor. A monitor of 1920 by 1080 at scale 2 is returned as 3840 by 2160. A
// monitor without a model name gets an empty one.
Monitor monitor_of(GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "",
                 {geometry.x * scale, geometry.y * scale},
                 {std::uint32_t(geometry.width * scale), std::uint32_t(geometry.height * scale)},
                 {work.x * scale, work.y * scale},
                 {std::uint32_t(work.width * scale), std::uint32_t(work.height * scale)},
                 double(scale)};
}
}  // namespace

std::optional<Monitor> GtkShell::current_monitor(const std::string& label) const {
  const Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  // A window not yet realized is on no monitor, so the primary one is returned for it. An unknown
  // label has already returned nullopt above.
  if (!monitor) return primary_monitor();
  return monitor_of(monitor);
}

std::optional<Monitor> GtkShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor, as is usual on Wayland; the first in the list then
  // stands in.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

std::vector<Monitor> GtkShell::monitors() const {
  std::vector<Monitor> list;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return list;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  return list;
}

}  // namespace shell
