// A desktop settings portal for the window tests: it answers the accent colour #0078d7 and,
// every half second, announces a changed accent #336699. With --dark its colour scheme
// prefers dark; without, it has none. With --slow it answers the colour scheme six seconds late.
#include <gio/gio.h>

namespace {

// GDBus checks incoming calls against this description before the handler runs, so the handler can
// count on Read having exactly two strings.
const char* const interface_xml =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

GDBusConnection* connection = nullptr;
bool prefers_dark = false;
bool is_slow = false;

// Called directly, or by the main loop as a timeout. Answering uses up the invocation, so the
// timeout must remove itself; a second run would answer a call that is already finished.
gboolean answer_dark(gpointer data) {
  auto* invocation = static_cast<GDBusMethodInvocation*>(data);
  // The value is boxed twice: "(v)" wraps what is already a variant. The changed-setting signal
  // boxes its colour only once.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))));
  return G_SOURCE_REMOVE;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  // The "&" borrows both strings from the parameters, so they are not freed here.
  g_variant_get(parameters, "(&s&s)", &group, &key);
  if (g_strcmp0(group, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "accent-color") == 0) {
    // Channels run from 0 to 1: 120/255 is 0x78 and 215/255 is 0xd7.
    GVariant* colour = g_variant_new("(ddd)", 0.0, 120.0 / 255, 215.0 / 255);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_variant(colour)));
    return;
  }
  if (prefers_dark && g_strcmp0(group, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    // The delay is a timer rather than a sleep, so accent reads and announcements go on during the
    // six seconds. Without --dark this branch is not reached, and --slow changes nothing.
    if (is_slow) g_timeout_add(6000, answer_dark, invocation);
    else answer_dark(invocation);
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
}

gboolean announce(gpointer) {
  // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, that is 0x33, 0x66 and 0x99.
  GVariant* colour = g_variant_new("(ddd)", 0.2, 0.4, 0.6);
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings", "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "accent-color", colour), nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    prefers_dark = prefers_dark || g_strcmp0(argv[i], "--dark") == 0;
    is_slow = is_slow || g_strcmp0(argv[i], "--slow") == 0;
  }
  connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a client that sees the name appear
  // finds the settings already there.
  g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                               nullptr, nullptr, nullptr);
  g_timeout_add(500, announce, nullptr);
  // Nothing here quits the loop, so the process runs until it is ended from outside or the session
  // bus closes.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
