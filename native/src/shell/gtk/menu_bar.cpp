#include "shell/gtk/menu_bar.h"

#include "app/menu/access_keys.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/menu/accelerator.h"

namespace shell {

namespace {

using app::menu::Entry;
using app::menu::EntryKind;
using app::menu::Model;
using app::menu::StandardItem;

/// The menu of one window: its bar, its actions and accelerators, and the keyboard state.
struct WindowMenu {
  GtkWindow* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* bar = nullptr;
  GSimpleActionGroup* actions = nullptr;
  GtkAccelGroup* accels = nullptr;
  GtkGesture* presses = nullptr;
  /// Alt went down alone and nothing else happened since: its release opens the menu.
  bool alt_armed = false;
};

/// The model every bar shows, and the windows that show it.
struct Shared {
  Model model;
  MenuActivated activated;
  GMenu* top = nullptr;
  std::map<std::string, GMenu*> menus;
  std::vector<WindowMenu*> windows;
};

Shared* shared = nullptr;

constexpr const char* kGroup = "menu";

bool is_live(const WindowMenu* menu) {
  return shared != nullptr && std::find(shared->windows.begin(), shared->windows.end(), menu) != shared->windows.end();
}

/// Action names allow letters, digits, "-" and "."; ids also hold ":" ("recent:0"). Every byte
/// but a letter or digit is written "-" and two hex digits, so distinct ids stay distinct.
std::string action_name(const std::string& id) {
  std::string name;
  for (unsigned char c : id) {
    if (std::isalnum(c)) {
      name += static_cast<char>(c);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "-%02x", c);
      name += code;
    }
  }
  return name;
}

/// The accelerator an entry shows and binds, in GTK's form; none when it has none or GTK cannot
/// read it (the entry then simply goes without).
std::optional<std::string> gtk_accel_of(const Entry& entry) {
  if (!entry.accelerator) return std::nullopt;
  auto accel = app::menu::gtk_accelerator(*entry.accelerator);
  if (!accel) return std::nullopt;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel->c_str(), &key, &mods);
  if (key == 0) return std::nullopt;
  return accel;
}

/// Cut, Copy, Paste and Select All act in the page, which handles their keys itself.
bool is_page_standard(const Entry& entry) {
  return entry.kind == EntryKind::Standard && entry.standard != StandardItem::FullScreen;
}

/// Runs a function from the main loop once the current event is done (the menu has closed).
void later(std::function<void()> task) {
  auto* copy = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& error) {
          std::cerr << "menu: " << error.what() << "\n";
        } catch (...) {
          std::cerr << "menu: unknown failure\n";
        }
        return G_SOURCE_REMOVE;
      },
      copy, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

WebKitWebView* web_view_of(WindowMenu* menu) {
  GtkWidget* focus = gtk_window_get_focus(menu->window);
  if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus)) return WEBKIT_WEB_VIEW(focus);
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu->box));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    if (WEBKIT_IS_WEB_VIEW(child->data)) found = WEBKIT_WEB_VIEW(child->data);
  g_list_free(children);
  return found;
}

void run_standard(WindowMenu* menu, StandardItem which) {
  if (which == StandardItem::FullScreen) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(menu->window));
    bool full = window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (full)
      gtk_window_unfullscreen(menu->window);
    else
      gtk_window_fullscreen(menu->window);
    return;
  }
  WebKitWebView* view = web_view_of(menu);
  if (view == nullptr) return;
  const char* command = which == StandardItem::Cut     ? WEBKIT_EDITING_COMMAND_CUT
                        : which == StandardItem::Copy  ? WEBKIT_EDITING_COMMAND_COPY
                        : which == StandardItem::Paste ? WEBKIT_EDITING_COMMAND_PASTE
                                                       : WEBKIT_EDITING_COMMAND_SELECT_ALL;
  webkit_web_view_execute_editing_command(view, command);
}

void on_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* menu = static_cast<WindowMenu*>(data);
  if (!is_live(menu)) return;
  std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(action), "scrivelle-id"));
  const Entry* entry = app::menu::find_entry(shared->model, id);
  if (entry == nullptr) return;
  if (entry->kind == EntryKind::Standard) {
    StandardItem which = entry->standard;
    later([menu, which] {
      if (is_live(menu)) run_standard(menu, which);
    });
    return;
  }
  later([id] {
    if (shared != nullptr && shared->activated) shared->activated(id);
  });
}

/// Every entry that has an action: items, standard items and submenus (a disabled submenu shows
/// as a disabled item).
void collect_actionable(const std::vector<Entry>& entries, std::vector<const Entry*>& out) {
  for (const auto& entry : entries) {
    if (entry.kind == EntryKind::Separator) continue;
    out.push_back(&entry);
    collect_actionable(entry.entries, out);
  }
}

void sync_actions(WindowMenu* menu) {
  std::vector<const Entry*> entries;
  collect_actionable(shared->model.menus, entries);
  std::set<std::string> wanted;
  for (const Entry* entry : entries) {
    std::string name = action_name(entry->id);
    wanted.insert(name);
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(menu->actions), name.c_str());
    if (action == nullptr) {
      GSimpleAction* made = g_simple_action_new(name.c_str(), nullptr);
      g_object_set_data_full(G_OBJECT(made), "scrivelle-id", g_strdup(entry->id.c_str()), g_free);
      g_signal_connect(made, "activate", G_CALLBACK(on_action), menu);
      g_action_map_add_action(G_ACTION_MAP(menu->actions), G_ACTION(made));
      g_object_unref(made);
      action = G_ACTION(made);
    }
    bool enabled = entry->kind == EntryKind::Submenu ? false : entry->enabled;
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
  }
  gchar** names = g_action_group_list_actions(G_ACTION_GROUP(menu->actions));
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name)
    if (wanted.count(*name) == 0) g_action_map_remove_action(G_ACTION_MAP(menu->actions), *name);
  g_strfreev(names);
}

struct AccelTarget {
  WindowMenu* menu;
  std::string action;
};

gboolean on_accel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* target = static_cast<AccelTarget*>(data);
  if (!is_live(target->menu)) return FALSE;
  GActionGroup* group = G_ACTION_GROUP(target->menu->actions);
  if (!g_action_group_get_action_enabled(group, target->action.c_str())) return FALSE;
  g_action_group_activate_action(group, target->action.c_str(), nullptr);
  return TRUE;
}

/// The shown entries with an accelerator that the window binds: not those the page handles.
void collect_bound(const Entry& submenu, std::vector<const Entry*>& out) {
  for (const Entry* entry : app::menu::shown_entries(submenu)) {
    if (entry->kind == EntryKind::Submenu) {
      collect_bound(*entry, out);
    } else if ((entry->kind == EntryKind::Item || entry->kind == EntryKind::Standard) && !is_page_standard(*entry) &&
               entry->accelerator) {
      out.push_back(entry);
    }
  }
}

void bind_accelerators(WindowMenu* menu) {
  if (menu->accels != nullptr) {
    gtk_window_remove_accel_group(menu->window, menu->accels);
    g_object_unref(menu->accels);
  }
  menu->accels = gtk_accel_group_new();
  std::vector<const Entry*> entries;
  for (const auto& top : shared->model.menus) collect_bound(top, entries);
  std::set<std::pair<guint, guint>> taken;
  for (const Entry* entry : entries) {
    auto accel = gtk_accel_of(*entry);
    if (!accel) continue;
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accel->c_str(), &key, &mods);
    if (!taken.insert({key, static_cast<guint>(mods)}).second) continue;
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accel), new AccelTarget{menu, action_name(entry->id)},
                                       [](gpointer data, GClosure*) { delete static_cast<AccelTarget*>(data); });
    gtk_accel_group_connect(menu->accels, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  gtk_window_add_accel_group(menu->window, menu->accels);
}

GMenu* menu_for(const std::string& id) {
  GMenu*& menu = shared->menus[id];
  if (menu == nullptr) menu = g_menu_new();
  return menu;
}

GMenuItem* item_for(const Entry& entry) {
  std::string label = app::menu::mnemonic_label(app::menu::entry_text(entry));
  std::string action = std::string(kGroup) + "." + action_name(entry.id);
  if (entry.kind == EntryKind::Submenu && entry.enabled)
    return g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(menu_for(entry.id)));
  // A disabled submenu (Open Recent while empty) shows as an item whose action is disabled.
  GMenuItem* item = g_menu_item_new(label.c_str(), action.c_str());
  if (auto accel = gtk_accel_of(entry)) g_menu_item_set_attribute(item, "accel", "s", accel->c_str());
  return item;
}

/// Shows a submenu's shown entries; separators divide it into sections.
void fill(const Entry& submenu) {
  GMenu* menu = menu_for(submenu.id);
  g_menu_remove_all(menu);
  GMenu* section = g_menu_new();
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const Entry* entry : app::menu::shown_entries(submenu)) {
    if (entry->kind == EntryKind::Separator) {
      close_section();
      continue;
    }
    GMenuItem* item = item_for(*entry);
    g_menu_append_item(section, item);
    g_object_unref(item);
  }
  close_section();
  g_object_unref(section);
}

void fill_all(const std::vector<Entry>& entries) {
  for (const auto& entry : entries) {
    if (entry.kind != EntryKind::Submenu) continue;
    fill(entry);
    fill_all(entry.entries);
  }
}

void fill_top() {
  g_menu_remove_all(shared->top);
  for (const auto& menu : shared->model.menus) {
    GMenuItem* item = item_for(menu);
    g_menu_append_item(shared->top, item);
    g_object_unref(item);
  }
}

/// The lower-case access letter of a text ("&File" gives 'f'), or 0.
gunichar access_letter(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return g_unichar_tolower(g_utf8_get_char_validated(text.c_str() + i + 1, -1));
  }
  return 0;
}

void activate_top_item(WindowMenu* menu, int index) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu->bar));
  GList* child = g_list_nth(children, static_cast<guint>(index));
  if (child != nullptr)
    gtk_widget_mnemonic_activate(GTK_WIDGET(child->data), FALSE);
  else
    gtk_widget_hide(menu->bar);
  g_list_free(children);
}

/// Shows the bar and opens one of its menus. A menu drops down from its item's place, so the bar,
/// just shown, is laid out at once, within the key event that asked (GTK takes that event as the
/// menu's trigger).
void open_menu(WindowMenu* menu, int index) {
  menu->alt_armed = false;
  if (!gtk_widget_get_visible(menu->bar)) {
    gtk_widget_show(menu->bar);
    gtk_container_check_resize(GTK_CONTAINER(menu->window));
  }
  activate_top_item(menu, index);
}

void on_bar_deactivated(GtkMenuShell*, gpointer data) {
  auto* menu = static_cast<WindowMenu*>(data);
  gtk_widget_hide(menu->bar);
}

bool is_alt(guint keyval) {
  return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Meta_L || keyval == GDK_KEY_Meta_R;
}

/// F10, or Alt with the access letter of a top menu, when the page left the key alone.
bool open_by_key(WindowMenu* menu, GdkEventKey* event) {
  GdkModifierType mods = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (event->keyval == GDK_KEY_F10 && mods == 0) {
    open_menu(menu, 0);
    return true;
  }
  if (mods != GDK_MOD1_MASK) return false;
  gunichar typed = g_unichar_tolower(gdk_keyval_to_unicode(event->keyval));
  if (typed == 0 || !g_unichar_isalnum(typed)) return false;
  int index = 0;
  for (const auto& top : shared->model.menus) {
    if (access_letter(app::menu::entry_text(top)) == typed) {
      open_menu(menu, index);
      return true;
    }
    ++index;
  }
  return false;
}

// The page sees every key first. WebKitGTK takes a key press, asks the page, and when the page
// leaves it alone hands the same event to GTK once more, marked so that the web view lets it
// pass; only then may it run a menu accelerator. GtkWindow's own handling would run accelerators
// before the focused web view, so the window's key press is handled here, in the page-first order,
// and never handed on (which would give the web view the key a second time).
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* menu = static_cast<WindowMenu*>(data);
  GtkWindow* window = menu->window;
  // While the menu is worked it takes the keys; what it leaves does nothing else.
  if (gtk_widget_get_visible(menu->bar)) return TRUE;
  GdkModifierType mods = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (is_alt(event->keyval))
    menu->alt_armed = mods == 0;
  else
    menu->alt_armed = false;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  if (open_by_key(menu, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* menu = static_cast<WindowMenu*>(data);
  constexpr guint buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  if (is_alt(event->keyval) && menu->alt_armed && (event->state & buttons) == 0 &&
      !gtk_widget_get_visible(menu->bar)) {
    open_menu(menu, 0);
  } else if (!is_alt(event->keyval)) {
    menu->alt_armed = false;
  }
  // The page gets the release too.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowMenu*>(data)->alt_armed = false;
  return FALSE;
}

/// A pointer press anywhere in the window while Alt is down makes Alt part of a gesture.
void on_press(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer data) {
  static_cast<WindowMenu*>(data)->alt_armed = false;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* menu = static_cast<WindowMenu*>(data);
  // The bar and the window may still signal while they go; nothing may reach this record then.
  g_signal_handlers_disconnect_by_data(menu->bar, menu);
  g_signal_handlers_disconnect_by_data(menu->window, menu);
  if (menu->presses != nullptr) g_signal_handlers_disconnect_by_data(menu->presses, menu);
  if (shared != nullptr) {
    auto& windows = shared->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), menu), windows.end());
  }
  if (menu->presses != nullptr) g_object_unref(menu->presses);
  if (menu->accels != nullptr) g_object_unref(menu->accels);
  if (menu->actions != nullptr) g_object_unref(menu->actions);
  delete menu;
}

}  // namespace

bool MenuBar::is_shown() const { return bar_ != nullptr && gtk_widget_get_visible(bar_); }

void MenuBar::open_from_keyboard() const {
  if (bar_ == nullptr || shared == nullptr) return;
  for (WindowMenu* menu : shared->windows)
    if (menu->bar == bar_) open_menu(menu, 0);
}

void install_app_menu(const app::menu::Model& model, MenuActivated activated) {
  if (shared == nullptr) {
    shared = new Shared;
    shared->top = g_menu_new();
  }
  shared->model = model;
  shared->activated = std::move(activated);
  fill_all(shared->model.menus);
  fill_top();
  for (WindowMenu* menu : shared->windows) {
    sync_actions(menu);
    bind_accelerators(menu);
  }
}

MenuBar attach_menu_bar(GtkWidget* window_box, GtkWindow* window) {
  if (shared == nullptr || window_box == nullptr || window == nullptr || !GTK_IS_BOX(window_box)) return MenuBar{};
  auto* menu = new WindowMenu;
  menu->window = window;
  menu->box = window_box;
  menu->actions = g_simple_action_group_new();
  shared->windows.push_back(menu);
  sync_actions(menu);
  gtk_widget_insert_action_group(GTK_WIDGET(window), kGroup, G_ACTION_GROUP(menu->actions));
  bind_accelerators(menu);

  menu->bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(shared->top));
  gtk_widget_set_no_show_all(menu->bar, TRUE);
  gtk_box_pack_start(GTK_BOX(window_box), menu->bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(window_box), menu->bar, 0);
  gtk_widget_hide(menu->bar);
  g_signal_connect(menu->bar, "deactivate", G_CALLBACK(on_bar_deactivated), menu);

  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), menu);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), menu);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), menu);
  menu->presses = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(menu->presses), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(menu->presses), GTK_PHASE_CAPTURE);
  g_signal_connect(menu->presses, "pressed", G_CALLBACK(on_press), menu);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), menu);
  return MenuBar{menu->bar};
}

void update_menu_bars(const app::menu::Model& model, const app::menu::Change& change) {
  if (shared == nullptr) return;
  shared->model = model;
  if (change.texts) {
    fill_all(shared->model.menus);
    fill_top();
  } else {
    for (const auto& id : change.submenus) {
      const Entry* submenu = app::menu::find_entry(shared->model, id);
      if (submenu != nullptr && submenu->kind == EntryKind::Submenu) fill(*submenu);
    }
  }
  for (WindowMenu* menu : shared->windows) {
    sync_actions(menu);
    bind_accelerators(menu);
  }
}

}  // namespace shell
