// Window theme, background and the desktop's accent colour, read from the settings portal.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/impl.h"
#include "window/appearance/appearance.h"

#include <set>

namespace shell {
namespace {

/// One value of the desktop settings portal, unwrapped; null when the portal has none.
/// `start_portal` false leaves a portal that is not running unstarted, so a window being made
/// never waits for one to come up.
GVariant* portal_setting(const char* group, const char* key, bool start_portal = true) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", group, key), G_VARIANT_TYPE("(v)"),
      start_portal ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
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

/// The desktop's colour scheme prefers dark (the portal's 1; 2 is light, 0 no preference).
bool desktop_prefers_dark(bool start_portal) {
  bool dark = false;
  if (GVariant* scheme = portal_setting("org.freedesktop.appearance", "color-scheme", start_portal)) {
    dark = g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(scheme) == 1;
    g_variant_unref(scheme);
  }
  return dark;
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
  bool prefer_dark = dark ? *dark : desktop_prefers_dark(true);
  prefer_dark_theme(prefer_dark);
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
  if (desktop_prefers_dark(false)) prefer_dark_theme(true);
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
