// Window theme, background and the desktop's accent colour, read from the settings portal.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/impl.h"
#include "window/appearance/appearance.h"

#include <set>

namespace shell {
namespace {

/// The unwrapped value of a portal `Read` reply; null when it holds none.
GVariant* unwrapped_reply(GVariant* reply) {
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

/// One value of the desktop settings portal, unwrapped; null when the portal has none.
GVariant* portal_setting(const char* group, const char* key) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", group, key), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return nullptr;
  GVariant* value = unwrapped_reply(reply);
  g_variant_unref(reply);
  return value;
}

/// The accent text of a portal value, none when it is not a colour in range.
std::optional<std::string> accent_of(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  double red = -1, green = -1, blue = -1;
  g_variant_get(value, "(ddd)", &red, &green, &blue);
  return window::appearance::accent_of_fractions(red, green, blue);
}

/// Tells every window when the desktop's accent colour changes.
void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  if (g_strcmp0(group, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "accent-color") == 0) {
    GVariant* inner = value;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) inner = g_variant_get_variant(value);
    auto accent = accent_of(inner);
    if (inner != value) g_variant_unref(inner);
    auto& impl = *static_cast<GtkShell::Impl*>(data);
    if (accent)
      for (const auto& label : std::set<std::string>(impl.accent_listeners)) impl.self.emit(label, "accent", *accent);
  }
  g_variant_unref(value);
}

/// Whether a portal colour scheme prefers dark (the portal's 1; 2 is light, 0 no preference).
bool is_dark_scheme(GVariant* scheme) {
  return scheme && g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(scheme) == 1;
}

/// The desktop's colour scheme as last read (none until the portal has answered once), whether
/// the windows follow it (no page has chosen a theme of its own), and whether a read is under way.
struct DesktopScheme {
  std::optional<bool> dark;
  bool followed = true;
  bool reading = false;
};

DesktopScheme& desktop_scheme() {
  static DesktopScheme scheme;
  return scheme;
}

void prefer_dark_theme(bool dark);

void on_scheme_read(GObject* source, GAsyncResult* result, gpointer) {
  guarded("reading the desktop's colour scheme", [&] {
    auto& scheme = desktop_scheme();
    scheme.reading = false;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // No portal, or none that knows the setting: the scheme read before, or else light.
    if (!reply) {
      if (scheme.followed) prefer_dark_theme(scheme.dark.value_or(false));
      return;
    }
    GVariant* value = unwrapped_reply(reply);
    g_variant_unref(reply);
    scheme.dark = is_dark_scheme(value);
    if (value) g_variant_unref(value);
    if (scheme.followed) prefer_dark_theme(*scheme.dark);
  });
}

/// Reads the desktop's colour scheme without waiting for it: the answer is applied when it comes,
/// as long as the windows still follow the desktop. Neither the start nor a window's first frame
/// is held up by a portal that is slow to answer or still being started by the bus (a blocking
/// read waited up to its one-second limit for one and then took the light theme).
void read_scheme_later() {
  auto& scheme = desktop_scheme();
  if (scheme.reading) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  scheme.reading = true;
  g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_scheme_read, nullptr);
  g_object_unref(bus);
}

/// Asks for the dark or the light variant of the theme. Setting the preference reloads the theme
/// and restyles every widget even when its value stays the same (measured: about 24 ms on the
/// main thread, on the way to a new window's first frame), so an unchanged one is left alone.
void prefer_dark_theme(bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (bool(current) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

/// One subscription to the portal's setting changes for the life of the program.
void watch_accent(GtkShell::Impl& shell) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
                                     "SettingChanged", "/org/freedesktop/portal/desktop", nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, &shell, nullptr);
  shell.accent_watched = true;
  // The connection is kept, with its subscription, until the program ends.
}

}  // namespace

std::optional<std::string> GtkShell::set_theme(const std::string& label, std::optional<bool> dark) {
  if (!impl_->find(label)) return std::nullopt;
  auto& scheme = desktop_scheme();
  scheme.followed = !dark;
  if (dark) {
    prefer_dark_theme(*dark);
    return std::nullopt;
  }
  // The scheme read at start holds until the portal's fresh answer comes, which is applied then
  // (the desktop may have changed its scheme since).
  if (scheme.dark) prefer_dark_theme(*scheme.dark);
  read_scheme_later();
  return std::nullopt;
}

void GtkShell::set_background(const std::string& label, int red, int green, int blue) {
  Window* w = impl_->find(label);
  if (!w) return;
  GdkRGBA colour{red / 255.0, green / 255.0, blue / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_background_color(GTK_WIDGET(w->window), GTK_STATE_FLAG_NORMAL, &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (w->view) webkit_web_view_set_background_color(w->view, &colour);
}

void follow_desktop_scheme() {
  // Asked at once, answered while the web process starts: a running portal's answer is in long
  // before the first page has run, so a dark desktop's first window is dark from its first frame.
  read_scheme_later();
}

std::optional<std::string> GtkShell::theme(const std::string& label) const {
  if (!impl_->find(label)) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
  g_free(name);
  return std::string(dark ? "dark" : "light");
}

void GtkShell::install_accent_listener(const std::string& label) {
  if (!impl_->find(label)) return;
  impl_->accent_listeners.insert(label);
  if (!impl_->accent_watched) watch_accent(*impl_);
}

std::optional<std::string> GtkShell::system_accent() const {
  GVariant* accent = portal_setting("org.freedesktop.appearance", "accent-color");
  if (!accent) return std::nullopt;
  std::optional<std::string> text;
  if (g_variant_is_of_type(accent, G_VARIANT_TYPE("(ddd)"))) {
    double red = -1, green = -1, blue = -1;
    g_variant_get(accent, "(ddd)", &red, &green, &blue);
    text = window::appearance::accent_of_fractions(red, green, blue);
  }
  g_variant_unref(accent);
  return text;
}

}  // namespace shell
