// Window geometry: sizes and positions in physical pixels, window states and monitors.
#include "shell/gtk/impl.h"

#include <algorithm>
#include <cmath>

namespace shell {

void GtkShell::set_content_size(const std::string& label, Size logical) {
  if (Window* w = impl_->find(label))
    gtk_window_resize(w->window, std::max<int>(1, logical.width), std::max<int>(1, logical.height));
}

void GtkShell::set_outer_position(const std::string& label, Position physical) {
  if (Window* w = impl_->find(label)) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    gtk_window_move(w->window, physical.x / scale, physical.y / scale);
  }
}

void GtkShell::set_outer_size(const std::string& label, Size physical) {
  Window* w = impl_->find(label);
  if (!w) return;
  auto outer = outer_size(label), inner = inner_size(label);
  double scale = scale_factor(label).value_or(1);
  int frame_w = outer && inner ? int(outer->width) - int(inner->width) : 0;
  int frame_h = outer && inner ? int(outer->height) - int(inner->height) : 0;
  int width = int(std::lround((int(physical.width) - frame_w) / scale));
  int height = int(std::lround((int(physical.height) - frame_h) / scale));
  gtk_window_resize(w->window, std::max(1, width), std::max(1, height));
}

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

namespace {
/// The outer frame in logical pixels, once the window manager has framed the mapped window.
std::optional<GdkRectangle> frame_extents(const Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(w.window))) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}
}  // namespace

std::optional<Position> GtkShell::outer_position(const std::string& label) const {
  const Window* w = impl_->find(label);
  if (!w) return std::nullopt;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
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
  if (!monitor) return primary_monitor();
  return monitor_of(monitor);
}

std::optional<Monitor> GtkShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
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
