/*
 * Runs the GTK application and owns the life of its windows, from the first start to the exit
 * status. The run method registers a single instance, and its command-line signal leads either to
 * begin, which creates the first windows, or to the handler for a second start. Each window is a
 * GTK window around a web view, kept in one map by label, and signal handlers get back to their
 * entry through the label stored on the widget. Events go two ways: to the program's handlers
 * through report, and into the page as a script call through emit. GTK is used on the main thread,
 * and post and after bring work there through the main loop.
 */
#include "shell/gtk/impl.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "lib/embedded_files.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/page_script.h"
#include "startup/own_environment.h"

namespace shell {

namespace {

// A JSON string is also a valid JavaScript literal, quotes included, so the result goes into a
// script as it is. Bytes that are not valid UTF-8 are replaced, because dump would otherwise
// throw.
std::string js_string(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }

std::string font_family(const char* font_name) {
  std::string name = font_name ? font_name : "";
  // "Cantarell 11" → "Cantarell"; a trailing number is the size.
  auto space = name.find_last_of(' ');
  // Only a last word made wholly of digits and dots is cut off. "DejaVu Sans 10.5" becomes "DejaVu
  // Sans", while "DejaVu Sans" stays whole because "Sans" is no number.
  if (space != std::string::npos && name.find_first_not_of("0123456789.", space + 1) == std::string::npos)
    name.erase(space);
  return name.empty() ? "sans-serif" : name;
}

}  // namespace

/// The label a window or web view was made for.
std::string label_of(gpointer object) {
  // The string belongs to the object, so a copy is returned. An object without a label gives an
  // empty string.
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(object), "scrivelle-label"));
  return label ? label : "";
}

// Called both when a window is made and when the menu is installed, so either may come first.
// has_menu keeps a window from getting a second bar, and it stays false if no widget was made.
auto GtkShell::Impl::attach_menu(Window& window) -> void {
  if (!menu_installed || window.has_menu) return;
  window.has_menu = attach_menu_bar(window.box, window.window).widget() != nullptr;
}

auto GtkShell::Impl::find(const std::string& label) -> Window* {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

auto GtkShell::Impl::find(const std::string& label) const -> const Window* {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

// Signals of the web view carry only the view, so the map is searched for it. The pointer is good
// until that window's entry is erased.
auto GtkShell::Impl::find(WebKitWebView* view) -> Window* {
  for (auto& [label, window] : windows)
    if (window.view == view) return &window;
  return nullptr;
}

auto GtkShell::Impl::report(const std::string& label, WindowEventKind kind, bool focused) -> void {
  if (handlers.window_event) handlers.window_event(WindowEvent{label, kind, focused});
}

auto GtkShell::Impl::on_delete(GtkWidget* window, GdkEvent*, gpointer data) -> gboolean {
  guarded("a window's close button", [&] { static_cast<Impl*>(data)->self.request_close(label_of(window)); });
  // TRUE stops GTK from destroying the window. The close button only asks, and the window goes
  // when destroy is called.
  return TRUE;
}

// Runs from the window's "destroy" signal. The entry is erased before the report, so a handler
// that looks the label up no longer finds it.
auto GtkShell::Impl::on_destroyed(const std::string& label) -> void {
  windows.erase(label);
  accent_listeners.erase(label);
  report(label, WindowEventKind::Destroyed);
  // Checked after the report, so a handler that opens another window in answer to Destroyed keeps
  // the application running. Otherwise the last window's end quits the loop with status 0.
  if (windows.empty() && application) {
    exit_code = 0;
    g_application_quit(G_APPLICATION(application));
  }
}

auto GtkShell::Impl::begin() -> bool {
  // Set first, because run calls the exit handler only for an instance that began.
  began = true;
  prepared.prepare(context.files);
  start();
  // The windows exist before the ready handler runs, so it can address them by label.
  for (const auto& config : context.windows)
    if (config.create_at_start) create(config);
  if (handlers.ready) handlers.ready();
  return true;
}

// Builds the view, starts loading its page, then builds the window round it and enters it in the
// map. Returns false, changing nothing, if the label is taken. The order matters towards the end:
// the map entry and the stored label must be there before signals are connected, because the
// handlers find the window through them.
auto GtkShell::Impl::create(const lib::WindowConfig& config) -> bool {
  if (find(config.label)) return false;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = page_script;
  auto replace = [&](const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. A value that itself contained the placeholder
    // would otherwise be replaced again without end.
    for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
      script.replace(at, from.size(), to);
  };
  replace("__ORIGIN__", js_string(context.origin()));
  replace("__LABEL__", js_string(config.label));
  replace("__PROOF__", js_string(call_proof));
  auto add_script = [&](const std::string& source) {
    // Injected at document start, so it runs before the page's own scripts, and in the top frame
    // only, so embedded frames do not get it.
    WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  };
  add_script(script);
  // The view may come to show another origin, so each extra script is wrapped in a test and does
  // its work only on the application's own pages.
  for (const auto& extra : config.init_scripts)
    add_script("if (location.origin === " + js_string(context.origin()) + ") {\n" + extra + "\n}");

  // The main window is automated whenever automation is on; another window only if automation has
  // asked for one.
  bool automated = options.automation && (config.label == "main" || automation_wants_window);
  // Document windows share one web process: a later window's view is related to an open one
  // (measured: a second window then costs a fraction of a cold start's time and memory). A view
  // that automation controls is kept apart from those it does not.
  WebKitWebView* related = nullptr;
  for (const auto& [label, window] : windows)
    if (window.view && webkit_web_view_is_controlled_by_automation(window.view) == automated) {
      related = window.view;
      break;
    }
  // The related view, the context and the automation flag can be set only while the view is
  // constructed, hence the two full calls instead of setters afterwards.
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "web-context",
                                                      web_context, "user-content-manager", content,
                                                      "is-controlled-by-automation", automated, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                      "user-content-manager", content, "is-controlled-by-automation",
                                                      automated, nullptr));
  // The view holds its own reference to the content manager, so the one from its creation is given
  // back.
  g_object_unref(content);
  if (automated && config.label != "main") {
    // The request is used up by this window, so the next one is not automated unless automation
    // asks again.
    automation_wants_window = false;
    automation_view = view;
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Only the variable's presence counts: set to an empty value, it still turns the tools on.
  webkit_settings_set_enable_developer_extras(settings, std::getenv("SCRIVELLE_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("SCRIVELLE_CONSOLE") != nullptr);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     // Returning null refuses the new view, so a script's window.open() opens
                     // nothing.
                     return nullptr;
                   }),
                   nullptr);
  // The web view asks to be closed (a script's window.close(), or a WebDriver session ending):
  // a close request like any other, so the page may still save.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer data) {
                     guarded("a web view's close request",
                             [&] { static_cast<Impl*>(data)->self.request_close(label_of(view)); });
                   }),
                   this);
  // The page is asked for before its window is built: the web process starts meanwhile, and
  // its answers come through the main loop, after this function has made the window.
  std::string page = context.origin() + "/" + config.page;
  prepared.prepare(context.files);
  webkit_web_view_load_uri(view, page.c_str());
  if (!icons_set) {
    icons_set = true;
    set_default_icons();
  }

  GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(gtk_window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(gtk_window), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  // Only the minimum size is flagged as set, so GTK ignores the other, zeroed fields of the hints.
  gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_role(GTK_WINDOW(gtk_window), config.label.c_str());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(gtk_window), box);
  // Packed from the end, the view stays at the bottom and takes all spare room, with the start of
  // the box left free above it.
  gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  // Shows the box and the view inside it but not the window, which stays hidden until the end of
  // this function or a later call to show.
  gtk_widget_show_all(box);

  if (application) gtk_application_add_window(application, GTK_WINDOW(gtk_window));
  Window& window = windows[config.label];
  window.label = config.label;
  window.window = GTK_WINDOW(gtk_window);
  window.view = view;
  window.box = box;
  window.page = config.page;
  attach_menu(window);
  // The starting value for on_configure, which reports a scale change only when the factor differs
  // from this one.
  window.last_scale = gtk_widget_get_scale_factor(gtk_window);
  g_object_set_data_full(G_OBJECT(gtk_window), "scrivelle-label", g_strdup(config.label.c_str()), g_free);

  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                     guarded("a window's end", [&] { static_cast<Impl*>(data)->on_destroyed(label_of(w)); });
                   }),
                   this);
  g_signal_connect(gtk_window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure*, gpointer data) {
                     guarded("a window's move", [&] { static_cast<Impl*>(data)->on_configure(label_of(w)); });
                     // FALSE lets GTK go on with its own handling of the event, which it needs to
                     // lay out the window at its new size.
                     return FALSE;
                   }),
                   this);
  // The window manager announces the frame it gives the window in a property, after the
  // window is mapped and possibly after its last configure: that is a move of the outer frame.
  g_signal_connect(gtk_window, "property-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventProperty* event, gpointer data) {
                     guarded("a window's frame", [&] {
                       if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
                         static_cast<Impl*>(data)->on_configure(label_of(w));
                     });
                     return FALSE;
                   }),
                   this);
  g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) {
                     guarded("a window's focus", [&] {
                       static_cast<Impl*>(data)->report(label_of(w), WindowEventKind::Focused, true);
                     });
                     return FALSE;
                   }),
                   this);
  g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) {
                     guarded("a window's focus", [&] {
                       static_cast<Impl*>(data)->report(label_of(w), WindowEventKind::Unfocused, false);
                     });
                     return FALSE;
                   }),
                   this);
  connect_drops(view, config.label);

  // Realizing creates the underlying window without mapping it. The frame request needs that
  // window's X id, and asking before the window shows lets its outer size be known early.
  gtk_widget_realize(gtk_window);
  request_frame_extents(GTK_WINDOW(gtk_window));
  if (config.visible) gtk_widget_show(gtk_window);
  return true;
}

// One configure event covers both moves and resizes, so both are reported each time without
// checking which of them changed.
auto GtkShell::Impl::on_configure(const std::string& label) -> void {
  Window* w = find(label);
  if (!w) return;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  if (scale != w->last_scale) {
    w->last_scale = scale;
    report(label, WindowEventKind::ScaleChanged);
    self.emit(label, "shell:scale-changed", scale);
  }
  report(label, WindowEventKind::Moved);
  report(label, WindowEventKind::Resized);
  // The handlers called above may have destroyed the window. The sizes are therefore looked up
  // again by label, with zeros as the fallback, and emit drops events for a window that is gone.
  auto size = self.inner_size(label).value_or(Size{});
  auto position = self.outer_position(label).value_or(Position{});
  self.emit(label, "shell:resized", json{{"width", size.width}, {"height", size.height}});
  self.emit(label, "shell:moved", json{{"x", position.x}, {"y", position.y}});
}

// Decodes the embedded icons into one list, at most one per size, and makes it the default for the
// application's windows. An icon that cannot be decompressed or decoded is left out, and with none
// at all GTK's default stays.
auto GtkShell::Impl::set_default_icons() -> void {
  GList* icons = nullptr;
  for (std::size_t i = 0; i < context.icons.count; ++i) {
    auto bytes = lib::decompress(context.icons.entries[i]);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The picture is complete only after the loader has been closed without error, so both calls
    // must succeed before it is used.
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // One picture per size: the icon set holds a 256-pixel picture twice (as 256 and as
      // 128@2x), and every window keeps each listed picture, a 256 KiB one included.
      GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
      auto same_size = [&](GList* item) {
        auto* listed = static_cast<GdkPixbuf*>(item->data);
        return gdk_pixbuf_get_width(listed) == gdk_pixbuf_get_width(pixbuf) &&
               gdk_pixbuf_get_height(listed) == gdk_pixbuf_get_height(pixbuf);
      };
      bool known = false;
      for (GList* item = icons; pixbuf && item && !known; item = item->next) known = same_size(item);
      // The loader owns the picture and is released below, so the list takes a reference of its
      // own.
      if (pixbuf && !known) icons = g_list_append(icons, g_object_ref(pixbuf));
    } else {
      // A loader has to be closed before its last reference goes, even when its data was bad.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  // GTK keeps its own references to the pictures, so the list can be freed right after.
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

GtkShell::GtkShell(const lib::AppContext& context, GtkOptions options)
    : impl_(std::make_unique<Impl>(*this, context, options)) {}

GtkShell::~GtkShell() = default;

namespace {

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int count = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &count);
  // The strings are copied, so the array from GLib can be freed before returning.
  std::vector<std::string> arguments(argv, argv + count);
  g_strfreev(argv);
  return arguments;
}

}  // namespace

// Blocks until the application ends and returns the process's exit status. Registration comes
// before the display check, because only then is it known whether this is the first instance,
// which needs a display, or a later one.
int GtkShell::run(int argc, char** argv, Handlers handlers) {
  impl_->handlers = std::move(handlers);
  // One instance per user session: a second start hands its command line and working folder
  // to the running one over the session bus, and ends with its exit status.
  GtkApplication* application = gtk_application_new(impl_->context.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  impl_->application = application;
  g_signal_connect(application, "command-line",
                   G_CALLBACK(+[](GApplication* application, GApplicationCommandLine* command_line, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     return guarded("a start's command line", [&] {
                       // This runs in the first instance for a later start: the handler gets that
                       // start's arguments and folder, and the later process ends with the 0
                       // returned here. A start that is not remote is this process's own and opens
                       // the windows.
                       if (g_application_command_line_get_is_remote(command_line)) {
                         const gchar* folder = g_application_command_line_get_cwd(command_line);
                         if (impl->handlers.second_start)
                           impl->handlers.second_start(arguments_of(command_line), folder ? folder : "");
                         return 0;
                       }
                       return impl->begin() ? 0 : 1;
                     });
                   }),
                   impl_.get());
  // The first start needs a display; a second one only talks to the first.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::cerr << "unable to register the application: " << (error ? error->message : "unknown failure") << "\n";
    if (error) g_error_free(error);
    g_object_unref(application);
    return 1;
  }
  bool is_remote = g_application_get_is_remote(G_APPLICATION(application));
  if (!is_remote && !gtk_init_check(nullptr, nullptr)) {
    std::cerr << "error while building the app: no display to open windows on\n";
    g_object_unref(application);
    return 1;
  }
  // Registration also succeeds without a session bus, but then no other start can find this
  // instance, so the user is told and the run goes on.
  if (!is_remote && !g_application_get_dbus_connection(G_APPLICATION(application)))
    std::cerr << "no session bus: this instance runs on its own, and later starts will not reach it\n";
  impl_->loop_running = true;
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  impl_->loop_running = false;
  bool began = impl_->began;
  // Cleared before the reference is dropped, so that exit, on_destroyed and create do not touch
  // the application once it is gone.
  impl_->application = nullptr;
  g_object_unref(application);
  // A later start has opened no windows here, so it passes on the status it got from the first
  // instance and skips the exit handler.
  if (is_remote) return status;
  if (began && impl_->handlers.exit) impl_->handlers.exit();
  // A failed start takes precedence: if begin gives false, the status is 1 whatever exit_code
  // holds. After a normal run the status is 0, and the code set by exit or by the last window's
  // end is returned.
  return status != 0 ? status : impl_->exit_code;
}

bool GtkShell::create_window(const lib::WindowConfig& config) { return impl_->create(config); }

// The flag is for windows made later, which attach their bar in create; the loop serves those
// already open.
void GtkShell::attach_app_menu() {
  impl_->menu_installed = true;
  for (auto& [label, window] : impl_->windows) impl_->attach_menu(window);
}

bool GtkShell::has_window(const std::string& label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : impl_->windows) labels.push_back(label);
  return labels;
}

namespace {

// A message put up before its window showed (a document that cannot be opened at start) would
// stay beneath it: the window manager stacks a window that maps later above the rest, its own
// dialogs included, and the modal message would leave the window unanswering with no word why.
void present_dialogs_of(GtkWindow* parent) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    // Only visible dialogs that belong to this parent are raised, so a hidden one is not brought
    // up by accident.
    if (window != parent && gtk_window_get_transient_for(window) == parent && gtk_widget_get_visible(GTK_WIDGET(window)))
      gtk_window_present(window);
  }
  // The list does not own the windows, so only the list itself is freed.
  g_list_free(toplevels);
}

}  // namespace

void GtkShell::show(const std::string& label) {
  if (Window* w = impl_->find(label)) {
    // Read before showing, as it would be true afterwards. Dialogs are raised only when a hidden
    // window appears, since only then can it have been stacked above them.
    bool was_shown = gtk_widget_get_visible(GTK_WIDGET(w->window));
    gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_present(w->window);
    if (!was_shown) present_dialogs_of(w->window);
  }
}

void GtkShell::focus(const std::string& label) {
  if (Window* w = impl_->find(label)) gtk_window_present_with_time(w->window, GDK_CURRENT_TIME);
}

void GtkShell::unminimize(const std::string& label) {
  if (Window* w = impl_->find(label)) gtk_window_deiconify(w->window);
}

// Asks for a close without doing it: the program's handler is told first, then the page. emit
// looks the label up again, so a handler that destroys the window at once does no harm.
void GtkShell::request_close(const std::string& label) {
  if (impl_->find(label)) {
    impl_->report(label, WindowEventKind::CloseRequested);
    emit(label, "shell:close-requested", nullptr);
  }
}

void GtkShell::destroy(const std::string& label) {
  // GTK sends the "destroy" signal from within this call, and on_destroyed then erases the map
  // entry, so w must not be used afterwards.
  if (Window* w = impl_->find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
}

// Sends an event by running a small script in the page, without waiting for a result. An unknown
// label is ignored, and the test for window.__SHELL__ makes the call do nothing in a document that
// lacks that object.
void GtkShell::emit(const std::string& label, const std::string& event, const json& payload) {
  Window* w = impl_->find(label);
  if (!w) return;
  std::string script = "window.__SHELL__&&window.__SHELL__.__emit(" + js_string(event) + "," +
                       payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Can be called from any thread, since GLib lets sources be added to the main context from
// anywhere. The task runs once, in a later turn of the main loop and never inside this call, which
// is what the drag code's delayed "leave" depends on. The default priority is higher than the
// usual idle one, so redrawing does not hold it back.
void GtkShell::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    guarded("a task on the main thread", [&] { (*static_cast<std::function<void()>*>(data))(); });
    // Removing the source also runs the function that deletes the task, so its memory is freed
    // once, whether it ran or the source was destroyed earlier.
    return G_SOURCE_REMOVE;
  }, heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // A negative delay would turn into a huge unsigned one, so it is raised to 0 and the task runs
  // as soon as the loop gets to it.
  g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max<long long>(0, delay.count())), [](gpointer data) -> gboolean {
    guarded("a timed task", [&] { (*static_cast<std::function<void()>*>(data))(); });
    return G_SOURCE_REMOVE;
  }, heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Quitting makes g_application_run return, and run then hands back this code. With no application,
// before or after run, only the code is stored.
void GtkShell::exit(int code) {
  impl_->exit_code = code;
  if (impl_->application) g_application_quit(G_APPLICATION(impl_->application));
}

std::filesystem::path GtkShell::config_dir() const { return config_dir_for(impl_->context.identifier); }

std::string GtkShell::interface_font() const {
  gchar* name = nullptr;
  // Without settings, which is the case when there is no display, the name stays null and
  // font_family answers "sans-serif".
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string family = font_family(name);
  g_free(name);
  return family;
}

void GtkShell::open_uri(const std::string& uri) {
  // Asynchronous: finding and starting the handler must not hold up the main loop. The handler
  // gets the writer's own environment, without what this program set for its web processes.
  GAppLaunchContext* context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
  for (const auto& name : startup::own_variables()) g_app_launch_context_unsetenv(context, name.c_str());
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // Takes over the string allocated for this call below, so it is freed on success and on
        // failure alike.
        std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::cerr << "unable to open " << *uri << ": " << (error ? error->message : "no handler") << "\n";
          if (error) g_error_free(error);
        }
      },
      new std::string(uri));
  g_object_unref(context);
}

}  // namespace shell
