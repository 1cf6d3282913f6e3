#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "file/save/encoding.h"
#include "lib/embedded_files.h"
#include "lib/arguments.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/page_script.h"

namespace shell {

namespace {

struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  GtkWidget* box = nullptr;
  WebKitWebView* view = nullptr;
  bool has_menu = false;
  /// The file drag announced to the page, its paths, and the one being dropped.
  GdkDragContext* dragging = nullptr;
  json drag_paths = json::array();
  bool leave_pending = false;
  GdkDragContext* dropping = nullptr;
  int last_scale = 1;
  /// The page the window was made for, loaded again should the main frame leave the origin.
  std::string page;
};

std::string js_string(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }

GBytes* bytes_of(lib::Bytes&& bytes) {
  auto* heap = new lib::Bytes(std::move(bytes));
  return g_bytes_new_with_free_func(heap->data(), heap->size(), [](gpointer p) { delete static_cast<lib::Bytes*>(p); },
                                    heap);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& type, lib::Bytes body) {
  auto size = static_cast<gint64>(body.size());
  GBytes* bytes = bytes_of(std::move(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Error");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_json(WebKitURISchemeRequest* request, int status, const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  finish(request, status, "application/json", lib::Bytes(text.begin(), text.end()));
}

void finish_reply(WebKitURISchemeRequest* request, lib::Reply reply) {
  switch (reply.kind) {
    case lib::Reply::Kind::Json: finish_json(request, 200, reply.value); break;
    case lib::Reply::Kind::Bytes: finish(request, 200, "application/octet-stream", std::move(reply.bytes)); break;
    case lib::Reply::Kind::Error: finish_json(request, 500, reply.value); break;
    case lib::Reply::Kind::Later: finish_json(request, 500, "the command gave no answer"); break;
  }
}

/// A request's body, whole: empty when it has none, none when reading it failed part way (a
/// short body must never pass for the whole one).
std::optional<lib::Bytes> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return lib::Bytes{};
  lib::Bytes body;
  std::uint8_t chunk[64 * 1024];
  bool failed = false;
  while (true) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n < 0) failed = true;
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  if (failed) return std::nullopt;
  return body;
}

/// A secret for one run that only the shell's own page script knows and sends with every call.
/// It travels in a request header, which a browser never lets a no-cors request carry, so a
/// frame of another origin (a sandboxed one included) cannot forge a call even without CORS.
std::string make_call_proof() {
  std::random_device random;
  std::string proof;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    proof += part;
  }
  return proof;
}

std::string font_family(const char* font_name) {
  std::string name = font_name ? font_name : "";
  // "Cantarell 11" → "Cantarell"; a trailing number is the size.
  auto space = name.find_last_of(' ');
  if (space != std::string::npos && name.find_first_not_of("0123456789.", space + 1) == std::string::npos)
    name.erase(space);
  return name.empty() ? "sans-serif" : name;
}

/// Turns "&x" access keys into GTK mnemonics.
std::string mnemonic(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') out += "__";
    else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
    else if (text[i] == '&') out += '_';
    else out += text[i];
  }
  return out;
}

/// The label a window or web view was made for.
std::string label_of(gpointer object) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(object), "scrivelle-label"));
  return label ? label : "";
}

}  // namespace

struct GtkShell::Impl {
  GtkShell& self;
  const lib::AppContext& context;
  GtkOptions options;
  Handlers handlers;
  WebKitWebContext* web_context = nullptr;
  const std::string call_proof = make_call_proof();
  std::map<std::string, Window> windows;
  int exit_code = 0;
  bool loop_running = false;
  /// The application while its loop runs; every window belongs to it.
  GtkApplication* application = nullptr;
  bool began = false;
  bool menu_installed = false;
  /// Automation: the session has been given "main"; later windows it asks for are made for it.
  bool automation_has_main = false;
  bool automation_wants_window = false;
  WebKitWebView* automation_view = nullptr;

  void attach_menu(Window& window) {
    if (!menu_installed || window.has_menu) return;
    window.has_menu = attach_menu_bar(window.box, window.window).widget() != nullptr;
  }

  Impl(GtkShell& self, const lib::AppContext& context, GtkOptions options)
      : self(self), context(context), options(options) {}

  Window* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  const Window* find(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  Window* find(WebKitWebView* view) {
    for (auto& [label, window] : windows)
      if (window.view == view) return &window;
    return nullptr;
  }

  void report(const std::string& label, WindowEventKind kind, bool focused = false) {
    if (handlers.window_event) handlers.window_event(WindowEvent{label, kind, focused});
  }

  /// Whether a web view shows a page of the application's own origin.
  bool is_own_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    std::string prefix = context.origin() + "/";
    return uri && std::string_view(uri).starts_with(prefix);
  }

  bool is_own_uri(const char* uri) const {
    std::string prefix = context.origin() + "/";
    return uri && (std::string_view(uri).starts_with(prefix) || std::string_view(uri) == context.origin());
  }

  // The application's own origin: embedded files, commands and shell operations.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // A request is finished exactly once; a failure before that still answers it.
    bool finished = false;
    guarded("serving a request", [&] { impl->serve(request, finished); });
    if (!finished) finish_json(request, 500, "the request failed in the shell");
  }

  void serve(WebKitURISchemeRequest* request, bool& finished) {
    auto answer = [&](int status, const json& value) {
      finished = true;
      finish_json(request, status, value);
    };
    std::string path = webkit_uri_scheme_request_get_path(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!path.starts_with("/__shell/")) {
      if (!is_own_uri(uri)) return answer(404, "not found");
      auto served = lib::serve_embedded(context.files, path);
      if (!served) return answer(404, "not found");
      finished = true;
      return finish(request, 200, served->content_type, std::move(served->bytes));
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    Window* window = view ? find(view) : nullptr;
    // Calls are answered only for the shell's own page script in the application's own pages,
    // in its own windows; the calling window is the one the shell holds for the web view, never
    // a name the page sent.
    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    auto header = [&](const char* name) -> const char* {
      return request_headers ? soup_message_headers_get_one(request_headers, name) : nullptr;
    };
    const char* origin = header("Origin");
    const char* proof = header("x-shell-proof");
    if (!window || !is_own_page(view) || !is_own_uri(uri) || (origin && std::string_view(origin) != context.origin()) ||
        !proof || proof != call_proof)
      return answer(403, "calls are answered only for the application's own pages");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST") return answer(405, "a call is a POST request");

    lib::Call call;
    call.window = window->label;
    bool is_bytes = false;
    if (request_headers) {
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, request_headers);
      const char *name, *value;
      while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key == "x-shell-form") is_bytes = std::string_view(value) == "bytes";
        else if (key != "x-shell-proof") call.headers[key] = value;
      }
    }
    bool is_command = path.starts_with("/__shell/invoke/");
    std::string name = is_command ? lib::percent_decode(path.substr(16)).value_or("") : path.substr(12);
    auto body = read_body(request);
    if (!body) return answer(500, (is_command ? "command " : "operation ") + name + ": the request body could not be read");
    if (is_command) {
      call.command = name;
      try {
        if (is_bytes) call.body = std::move(*body);
        else call.args = lib::arguments::parse_arguments(call.command, std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
      } catch (const lib::ArgumentError& refusal) {
        std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
        if (auto unit = file::save::lone_surrogate(text))
          return answer(500, "command " + call.command + ": the text holds the character " + *unit +
                                 ", half of a pair without its other half, which cannot be written");
        return answer(500, refusal.what());
      }
      if (!handlers.command) return answer(500, "command " + call.command + " not found");
      g_object_ref(request);
      finished = true;
      handlers.command(std::move(call), [request](lib::Reply reply) {
        finish_reply(request, std::move(reply));
        g_object_unref(request);
      });
      return;
    }
    if (path.starts_with("/__shell/op/")) {
      call.command = name;
      try {
        call.args = lib::arguments::parse_arguments(name, std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
      } catch (const lib::ArgumentError& refusal) {
        return answer(500, refusal.what());
      }
      if (!lib::is_shell_operation_allowed(context, window->label, name)) return answer(500, name + " not allowed");
      g_object_ref(request);
      finished = true;
      auto done = std::make_shared<bool>(false);
      OpDone reply = [request, done](int status, json value) {
        if (*done) return;
        *done = true;
        finish_json(request, status, value);
        g_object_unref(request);
      };
      // An operation's arguments are outside input: a mistyped one is refused, never thrown
      // into the toolkit.
      try {
        run_operation(window->label, call, reply);
      } catch (const lib::ArgumentError& refusal) {
        reply(500, refusal.what());
      } catch (const std::exception& failure) {
        reply(500, name + " failed: " + failure.what());
      }
      return;
    }
    answer(404, "not found");
  }

  using OpDone = std::function<void(int, json)>;

  /// Runs one window or dialog operation of a page. Its arguments are read through the same
  /// checked converters as command arguments; a mistyped one throws `ArgumentError` before
  /// anything is done.
  void run_operation(const std::string& label, const lib::Call& call, OpDone done) {
    using namespace lib::arguments;
    Window* w = find(label);
    if (!w) return done(500, "the window is gone");
    GtkWindow* window = w->window;
    const std::string& operation = call.command;
    if (operation == "window:set-title") {
      gtk_window_set_title(window, take_required<std::string>(call, "title").c_str());
    } else if (operation == "window:show") {
      self.show(label);
    } else if (operation == "window:close") {
      self.request_close(label);
    } else if (operation == "window:destroy") {
      // Answer first: the page goes with its window.
      done(200, nullptr);
      self.post([this, label] { self.destroy(label); });
      return;
    } else if (operation == "window:maximize") {
      gtk_window_maximize(window);
    } else if (operation == "window:unmaximize") {
      gtk_window_unmaximize(window);
    } else if (operation == "window:set-fullscreen") {
      self.set_fullscreen(label, take_required<bool>(call, "on"));
    } else if (operation == "window:start-dragging") {
      GdkDisplay* display = gdk_display_get_default();
      GdkSeat* seat = gdk_display_get_default_seat(display);
      gint x = 0, y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    } else if (operation == "window:query-is-maximized") {
      return done(200, self.is_maximized(label).value_or(false));
    } else if (operation == "window:query-is-fullscreen") {
      return done(200, self.is_fullscreen(label).value_or(false));
    } else if (operation == "window:query-scale-factor") {
      return done(200, self.scale_factor(label).value_or(1.0));
    } else if (operation == "window:query-inner-size") {
      auto size = self.inner_size(label).value_or(Size{});
      return done(200, json{{"width", size.width}, {"height", size.height}});
    } else if (operation == "window:query-outer-position") {
      auto position = self.outer_position(label).value_or(Position{});
      return done(200, json{{"x", position.x}, {"y", position.y}});
    } else if (operation == "dialog:message" || operation == "dialog:ask" || operation == "dialog:confirm") {
      return message_dialog(window, call, std::move(done));
    } else if (operation == "dialog:open") {
      return file_dialog(window, false, call, std::move(done));
    } else if (operation == "dialog:save") {
      return file_dialog(window, true, call, std::move(done));
    } else {
      return done(500, operation + " is not an operation of this shell");
    }
    done(200, nullptr);
  }

  /// A dialog button as the page gives it: {key, label}, the label defaulting to the key.
  struct Button {
    std::string key;
    std::string label;
  };

  static std::vector<Button> buttons_of(const lib::Call& call) {
    using namespace lib::arguments;
    std::vector<Button> buttons;
    auto list = take_optional<json>(call, "buttons");
    if (!list) return buttons;
    if (!list->is_array()) fail(call, "buttons", "expected a list of buttons");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& button = (*list)[i];
      auto item = [&](const char* field, bool required) -> std::optional<std::string> {
        auto found = button.find(field);
        if (found == button.end() || found->is_null()) {
          if (required) fail(call, "buttons", "item " + std::to_string(i) + " has no \"" + field + "\"");
          return std::nullopt;
        }
        if (!found->is_string()) fail(call, "buttons", "item " + std::to_string(i) + ": \"" + field + "\" is not a string");
        return found->get<std::string>();
      };
      if (!button.is_object()) fail(call, "buttons", "item " + std::to_string(i) + " is not an object");
      std::string key = *item("key", true);
      buttons.push_back({key, item("label", false).value_or(key)});
    }
    return buttons;
  }

  void message_dialog(GtkWindow* parent, const lib::Call& call, OpDone done) {
    using namespace lib::arguments;
    std::string kind = take_optional<std::string>(call, "kind").value_or("info");
    GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    std::string title = take_optional<std::string>(call, "title").value_or("");
    std::string text = take_required<std::string>(call, "text");
    std::vector<Button> buttons = buttons_of(call);
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               title.empty() ? text.c_str() : title.c_str());
    if (!title.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    auto keys = std::make_shared<std::vector<std::string>>();
    for (const auto& button : buttons) {
      keys->push_back(button.key);
      gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic(button.label).c_str(), static_cast<int>(keys->size() - 1));
    }
    if (keys->empty()) {
      keys->push_back("ok");
      gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    using State = std::pair<std::shared_ptr<std::vector<std::string>>, OpDone>;
    auto* state = new State(keys, std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                       std::unique_ptr<State> state(static_cast<State*>(data));
                       guarded("a message dialog's answer", [&] {
                         json key = nullptr;
                         if (response >= 0 && static_cast<std::size_t>(response) < state->first->size())
                           key = (*state->first)[response];
                         state->second(200, key);
                       });
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     state);
    gtk_widget_show(dialog);
  }

  /// A file-type filter of an Open or Save dialog as the page gives it.
  struct FilterArgument {
    std::string name;
    std::vector<std::string> extensions;
  };

  static std::vector<FilterArgument> filters_of(const lib::Call& call) {
    using namespace lib::arguments;
    std::vector<FilterArgument> filters;
    auto list = take_optional<json>(call, "filters");
    if (!list) return filters;
    if (!list->is_array()) fail(call, "filters", "expected a list of filters");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& filter = (*list)[i];
      std::string at = "item " + std::to_string(i);
      if (!filter.is_object()) fail(call, "filters", at + " is not an object");
      FilterArgument out;
      if (auto name = filter.find("name"); name != filter.end() && !name->is_null()) {
        if (!name->is_string()) fail(call, "filters", at + ": \"name\" is not a string");
        out.name = name->get<std::string>();
      }
      if (auto extensions = filter.find("extensions"); extensions != filter.end() && !extensions->is_null()) {
        try {
          out.extensions = convert<std::vector<std::string>>(*extensions);
        } catch (const Mismatch& mismatch) {
          fail(call, "filters", at + ": \"extensions\": " + mismatch.reason);
        }
      }
      filters.push_back(std::move(out));
    }
    return filters;
  }

  void file_dialog(GtkWindow* parent, bool save, const lib::Call& call, OpDone done) {
    using namespace lib::arguments;
    // Every argument is read before any dialog exists, so a refusal leaves nothing behind.
    bool directory = take_optional<bool>(call, "directory").value_or(false);
    bool multiple = take_optional<bool>(call, "multiple").value_or(false);
    std::string title = take_optional<std::string>(call, "title").value_or("");
    std::string default_path = take_optional<std::string>(call, "defaultPath").value_or("");
    std::vector<FilterArgument> filter_arguments = filters_of(call);

    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(fc, !save && multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    struct Filter {
      GtkFileFilter* filter;
      std::vector<std::string> extensions;
    };
    auto filters = std::make_shared<std::vector<Filter>>();
    for (const auto& f : filter_arguments) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& extension : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
      gtk_file_chooser_add_filter(fc, filter);
      filters->push_back({filter, f.extensions});
    }
    if (!default_path.empty()) {
      std::filesystem::path p(default_path);
      // A folder that cannot be read (EACCES) is no folder here: the dialog opens where it would.
      std::error_code error;
      if (save) {
        if (p.has_parent_path()) gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(fc, p.filename().c_str());
      } else if (std::filesystem::is_directory(p, error)) {
        gtk_file_chooser_set_current_folder(fc, p.c_str());
      } else {
        gtk_file_chooser_set_filename(fc, p.c_str());
      }
    }
    struct State {
      Impl* impl;
      GtkWindow* parent;
      bool save;
      std::shared_ptr<std::vector<Filter>> filters;
      OpDone done;
    };
    auto* state = new State{this, parent, save, filters, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                       std::unique_ptr<State> state(static_cast<State*>(data));
                       guarded("a file dialog's answer", [&] { state->impl->on_file_chosen(*state, dialog, response); });
                       g_object_unref(dialog);
                     }),
                     state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  template <typename State>
  void on_file_chosen(State& state, GtkNativeDialog* dialog, int response) {
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
    if (response != GTK_RESPONSE_ACCEPT) return state.done(200, nullptr);
    if (!state.save) {
      json result = json::array();
      GSList* files = gtk_file_chooser_get_filenames(fc);
      for (GSList* f = files; f; f = f->next) {
        result.push_back(static_cast<char*>(f->data));
        g_free(f->data);
      }
      g_slist_free(files);
      return state.done(200, result);
    }
    char* name = gtk_file_chooser_get_filename(fc);
    std::string path = name ? name : "";
    g_free(name);
    if (path.empty()) return state.done(200, nullptr);
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(fc);
    for (const auto& f : *state.filters) {
      if (f.filter != chosen || f.extensions.empty()) continue;
      std::string ext = std::filesystem::path(path).extension().string();
      if (!ext.empty()) ext.erase(0, 1);
      bool has = std::any_of(f.extensions.begin(), f.extensions.end(),
                             [&](const std::string& e) { return g_ascii_strcasecmp(e.c_str(), ext.c_str()) == 0; });
      if (has) break;
      path += "." + f.extensions.front();
      // The dialog confirmed only the typed name; ask again for the final one, without a
      // modal loop of its own.
      std::error_code error;
      if (std::filesystem::exists(path, error)) {
        return confirm_replace(state.parent, path, [done = state.done, path](bool replace) {
          done(200, replace ? json(path) : json(nullptr));
        });
      }
      break;
    }
    state.done(200, path);
  }

  /// Asks whether to replace an existing file; `answer` hears the choice when the user makes it.
  void confirm_replace(GtkWindow* parent, const std::string& path, std::function<void(bool)> answer) {
    std::string name = std::filesystem::path(path).filename().string();
    std::string question = handlers.translate ? handlers.translate("panels.exists", json{{"name", name}})
                                              : "“" + name + "” already exists. Do you want to replace it?";
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               question.c_str());
    std::string cancel = handlers.translate ? handlers.translate("messages.cancel", nullptr) : "Cancel";
    std::string replace = handlers.translate ? handlers.translate("panels.replace", nullptr) : "Replace";
    gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic(cancel).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic(replace).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    auto* state = new std::function<void(bool)>(std::move(answer));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                       std::unique_ptr<std::function<void(bool)>> answer(static_cast<std::function<void(bool)>*>(data));
                       guarded("the replace question's answer", [&] { (*answer)(response == GTK_RESPONSE_ACCEPT); });
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     state);
    gtk_widget_show(dialog);
  }

  // Navigation: a document window never leaves the application's origin.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    return guarded("deciding a navigation", [&] { return static_cast<Impl*>(data)->decide_policy(decision, type); });
  }

  /// Whether a frame may load an address: the application's own files, and in sub-frames also
  /// empty and inline documents and blobs of the own origin (the print frame). The main frame
  /// is held to the own origin by `on_load_changed`.
  bool is_frame_address(const char* uri) const {
    if (is_own_uri(uri)) return true;
    if (!uri) return false;
    std::string_view address(uri);
    return address == "about:blank" || address == "about:srcdoc" || address.starts_with("blob:" + context.origin() + "/");
  }

  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_frame_address(uri)) return FALSE;
    if (uri && webkit_navigation_action_is_user_gesture(action) &&
        (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "mailto:")))
      self.open_uri(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  /// The main frame's loads. A policy decision cannot tell the main frame from a sub-frame, so
  /// a main-frame load of anything but the own origin (an empty or inline document, which would
  /// leave the window without its shell and so without a way to close) is stopped as it starts,
  /// and should one commit all the same, the window's own page is loaded again.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    guarded("a page load", [&] {
      auto* impl = static_cast<Impl*>(data);
      if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
      if (impl->is_own_page(view)) return;
      Window* window = impl->find(view);
      if (!window) return;
      webkit_web_view_stop_loading(view);
      if (event == WEBKIT_LOAD_COMMITTED) {
        std::string page = impl->context.origin() + "/" + window->page;
        webkit_web_view_load_uri(view, page.c_str());
      }
    });
  }

  /// The window's close button: the page decides (it may save, ask or refuse).
  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
    guarded("a window's close button", [&] { static_cast<Impl*>(data)->self.request_close(label_of(window)); });
    return TRUE;
  }

  void on_destroyed(const std::string& label) {
    windows.erase(label);
    report(label, WindowEventKind::Destroyed);
    if (windows.empty() && application) {
      exit_code = 0;
      g_application_quit(G_APPLICATION(application));
    }
  }

  /// The first start: the windows of the configuration, then the host's set-up step.
  bool begin() {
    began = true;
    start();
    for (const auto& config : context.windows)
      if (config.create_at_start) create(config);
    if (handlers.ready) handlers.ready();
    return true;
  }

  bool create(const lib::WindowConfig& config) {
    if (find(config.label)) return false;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = page_script;
    auto replace = [&](const std::string& from, const std::string& to) {
      for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
        script.replace(at, from.size(), to);
    };
    replace("__ORIGIN__", js_string(context.origin()));
    replace("__LABEL__", js_string(config.label));
    replace("__PROOF__", js_string(call_proof));
    auto add_script = [&](const std::string& source) {
      WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    };
    add_script(script);
    for (const auto& extra : config.init_scripts)
      add_script("if (location.origin === " + js_string(context.origin()) + ") {\n" + extra + "\n}");

    bool automated = options.automation && (config.label == "main" || automation_wants_window);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              content, "is-controlled-by-automation", automated, nullptr));
    g_object_unref(content);
    if (automated && config.label != "main") {
      automation_wants_window = false;
      automation_view = view;
    }
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, std::getenv("SCRIVELLE_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("SCRIVELLE_CONSOLE") != nullptr);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);

    GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(gtk_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gtk_window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_role(GTK_WINDOW(gtk_window), config.label.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window), box);
    gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_widget_show_all(box);

    if (application) gtk_application_add_window(application, GTK_WINDOW(gtk_window));
    Window& window = windows[config.label];
    window.label = config.label;
    window.window = GTK_WINDOW(gtk_window);
    window.view = view;
    window.box = box;
    window.page = config.page;
    attach_menu(window);
    window.last_scale = gtk_widget_get_scale_factor(gtk_window);
    g_object_set_data_full(G_OBJECT(gtk_window), "scrivelle-label", g_strdup(config.label.c_str()), g_free);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;
                     }),
                     nullptr);
    g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), this);
    // The web view asks to be closed (a script's window.close(), or a WebDriver session ending):
    // a close request like any other, so the page may still save.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer data) {
                       guarded("a web view's close request",
                               [&] { static_cast<Impl*>(data)->self.request_close(label_of(view)); });
                     }),
                     this);
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                       guarded("a window's end", [&] { static_cast<Impl*>(data)->on_destroyed(label_of(w)); });
                     }),
                     this);
    g_signal_connect(gtk_window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure*, gpointer data) {
                       guarded("a window's move", [&] { static_cast<Impl*>(data)->on_configure(label_of(w)); });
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

    gtk_widget_realize(gtk_window);
    std::string page = context.origin() + "/" + config.page;
    webkit_web_view_load_uri(view, page.c_str());
    if (config.visible) gtk_widget_show(gtk_window);
    return true;
  }

  void on_configure(const std::string& label) {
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
    auto size = self.inner_size(label).value_or(Size{});
    auto position = self.outer_position(label).value_or(Position{});
    self.emit(label, "shell:resized", json{{"width", size.width}, {"height", size.height}});
    self.emit(label, "shell:moved", json{{"x", position.x}, {"y", position.y}});
  }

  // Files dragged over a window reach its interface as the shell's notifications — enter, over,
  // leave and drop — with their paths and the position in physical pixels. Drags that carry no
  // files (the page's own) are left to the page.
  static json drag_event(const char* type, const json& paths, GtkWidget* view, int x, int y) {
    int scale = gtk_widget_get_scale_factor(view);
    return json{{"type", type}, {"paths", paths}, {"position", {{"x", x * scale}, {"y", y * scale}}}};
  }

  static json dropped_paths(GtkSelectionData* selection) {
    json paths = json::array();
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (!uris) return paths;
    for (gchar** u = uris; *u; ++u)
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(path);
        g_free(path);
      }
    g_strfreev(uris);
    return paths;
  }

  void connect_drops(WebKitWebView* view, const std::string& label) {
    g_object_set_data_full(G_OBJECT(view), "scrivelle-label", g_strdup(label.c_str()), g_free);
    // The toolkit says "leave" just before "drop", and the web view already holds the data it
    // fetched while the drag moved: a drop takes the paths announced on entering.
    g_signal_connect(view, "drag-drop", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, guint, gpointer data) {
                       guarded("a file drop", [&] {
                         auto* impl = static_cast<Impl*>(data);
                         Window* window = impl->find(WEBKIT_WEB_VIEW(w));
                         if (!window) return;
                         if (window->dragging == context) {
                           window->dragging = nullptr;
                           window->leave_pending = false;
                           impl->self.emit(window->label, "shell:drag-drop", drag_event("drop", window->drag_paths, w, x, y));
                         } else {
                           window->dropping = context;
                         }
                       });
                       return FALSE;
                     }),
                     this);
    // The web view asks for the drag's data while it moves and again when it is dropped.
    g_signal_connect(view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, GtkSelectionData* selection,
                                    guint, guint, gpointer data) {
                       guarded("a file drag's data", [&] {
                       auto* impl = static_cast<Impl*>(data);
                       Window* window = impl->find(WEBKIT_WEB_VIEW(w));
                       if (!window) return;
                       json paths = dropped_paths(selection);
                       if (paths.empty()) return;
                       if (window->dropping == context) {
                         window->dropping = nullptr;
                         window->dragging = nullptr;
                         impl->self.emit(window->label, "shell:drag-drop", drag_event("drop", paths, w, x, y));
                       } else if (window->dragging != context) {
                         window->dragging = context;
                         window->drag_paths = paths;
                         impl->self.emit(window->label, "shell:drag-drop", drag_event("enter", paths, w, x, y));
                       }
                       });
                     }),
                     this);
    g_signal_connect(view, "drag-motion", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, guint, gpointer data) {
                       guarded("a file drag", [&] {
                         auto* impl = static_cast<Impl*>(data);
                         Window* window = impl->find(WEBKIT_WEB_VIEW(w));
                         if (window && window->dragging == context)
                           impl->self.emit(window->label, "shell:drag-drop", drag_event("over", window->drag_paths, w, x, y));
                       });
                       return FALSE;
                     }),
                     this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, guint, gpointer data) {
                       guarded("a file drag's end", [&] {
                       auto* impl = static_cast<Impl*>(data);
                       Window* window = impl->find(WEBKIT_WEB_VIEW(w));
                       if (!window || window->dragging != context) return;
                       window->leave_pending = true;
                       impl->self.post([impl, label = window->label] {
                         Window* window = impl->find(label);
                         if (!window || !window->leave_pending) return;
                         window->leave_pending = false;
                         window->dragging = nullptr;
                         impl->self.emit(label, "shell:drag-drop",
                                         json{{"type", "leave"}, {"paths", json::array()}, {"position", {{"x", 0}, {"y", 0}}}});
                       });
                       });
                     }),
                     this);
  }

  // Automation: a WebDriver session drives the window "main" as a user does.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    guarded("an automation session", [&] { static_cast<Impl*>(data)->automation_started(session); });
  }

  void automation_started(WebKitAutomationSession* session) {
    Impl* impl = this;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->context.product_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                       return guarded("an automation window", [&]() -> WebKitWebView* {
                         auto* impl = static_cast<Impl*>(data);
                         Window* main = impl->find(std::string("main"));
                         if (!impl->automation_has_main && main) {
                           impl->automation_has_main = true;
                           impl->self.show("main");
                           return main->view;
                         }
                         return impl->window_for_automation();
                       });
                     }),
                     impl);
  }

  /// A WebDriver "new window": a new document window, made through the registry like any
  /// other, waited for here because the session needs its web view at once.
  WebKitWebView* window_for_automation() {
    if (!handlers.new_window) return nullptr;
    automation_view = nullptr;
    automation_wants_window = true;
    handlers.new_window();
    gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!automation_view && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    automation_wants_window = false;
    return automation_view;
  }

  /// Every window's icon, from the embedded pictures; windows get none when they cannot be read.
  void set_default_icons() {
    GList* icons = nullptr;
    for (std::size_t i = 0; i < context.icons.count; ++i) {
      auto bytes = lib::decompress(context.icons.entries[i]);
      if (!bytes) continue;
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
          gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
          icons = g_list_append(icons, g_object_ref(pixbuf));
      } else {
        gdk_pixbuf_loader_close(loader, nullptr);
      }
      g_object_unref(loader);
    }
    if (icons) gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }

  void start() {
    set_default_icons();
    std::filesystem::path dir = self.config_dir();
    std::string data = (dir / "webview").string(), cache = (dir / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context, context.scheme.c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, context.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.scheme.c_str());
    if (options.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }
};

GtkShell::GtkShell(const lib::AppContext& context, GtkOptions options)
    : impl_(std::make_unique<Impl>(*this, context, options)) {}

GtkShell::~GtkShell() = default;

namespace {

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int count = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &count);
  std::vector<std::string> arguments(argv, argv + count);
  g_strfreev(argv);
  return arguments;
}

}  // namespace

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
  if (!is_remote && !g_application_get_dbus_connection(G_APPLICATION(application)))
    std::cerr << "no session bus: this instance runs on its own, and later starts will not reach it\n";
  impl_->loop_running = true;
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  impl_->loop_running = false;
  bool began = impl_->began;
  impl_->application = nullptr;
  g_object_unref(application);
  if (is_remote) return status;
  if (began && impl_->handlers.exit) impl_->handlers.exit();
  return status != 0 ? status : impl_->exit_code;
}

bool GtkShell::create_window(const lib::WindowConfig& config) { return impl_->create(config); }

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

void GtkShell::show(const std::string& label) {
  if (Window* w = impl_->find(label)) {
    gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_present(w->window);
  }
}

void GtkShell::focus(const std::string& label) {
  if (Window* w = impl_->find(label)) gtk_window_present_with_time(w->window, GDK_CURRENT_TIME);
}

void GtkShell::unminimize(const std::string& label) {
  if (Window* w = impl_->find(label)) gtk_window_deiconify(w->window);
}

void GtkShell::request_close(const std::string& label) {
  if (impl_->find(label)) {
    impl_->report(label, WindowEventKind::CloseRequested);
    emit(label, "shell:close-requested", nullptr);
  }
}

void GtkShell::destroy(const std::string& label) {
  if (Window* w = impl_->find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
}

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

std::optional<std::string> GtkShell::theme(const std::string& label) const {
  if (!impl_->find(label)) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
  g_free(name);
  return std::string(dark ? "dark" : "light");
}

void GtkShell::emit(const std::string& label, const std::string& event, const json& payload) {
  Window* w = impl_->find(label);
  if (!w) return;
  std::string script = "window.__SHELL__&&window.__SHELL__.__emit(" + js_string(event) + "," +
                       payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    guarded("a task on the main thread", [&] { (*static_cast<std::function<void()>*>(data))(); });
    return G_SOURCE_REMOVE;
  }, heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max<long long>(0, delay.count())), [](gpointer data) -> gboolean {
    guarded("a timed task", [&] { (*static_cast<std::function<void()>*>(data))(); });
    return G_SOURCE_REMOVE;
  }, heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::exit(int code) {
  impl_->exit_code = code;
  if (impl_->application) g_application_quit(G_APPLICATION(impl_->application));
}

std::filesystem::path GtkShell::config_dir() const { return config_dir_for(impl_->context.identifier); }

void GtkShell::print(const std::string& label, std::function<void(std::optional<std::string>)> done) {
  Window* w = impl_->find(label);
  if (!w) return done(std::string("the window is gone"));
  // The print dialog is shown without a modal loop of its own; the page prints once it is
  // answered, and `done` hears the end of the print job.
  struct Job {
    WebKitPrintOperation* operation;
    std::function<void(std::optional<std::string>)> done;
    bool answered = false;
    void finish(std::optional<std::string> failure) {
      if (answered) return;
      answered = true;
      done(std::move(failure));
    }
  };
  auto* job = new Job{webkit_print_operation_new(w->view), std::move(done)};
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, w->window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      GTK_PRINT_UNIX_DIALOG(dialog),
      GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS |
                           GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                           GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_SCALE));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                     auto* job = static_cast<Job*>(data);
                     guarded("the print dialog's answer", [&] {
                       if (response != GTK_RESPONSE_OK) {
                         job->finish(std::nullopt);
                         g_object_unref(job->operation);
                         delete job;
                         return;
                       }
                       auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
                       GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
                       if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
                         gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
                       webkit_print_operation_set_print_settings(job->operation, settings);
                       g_object_unref(settings);
                       webkit_print_operation_set_page_setup(job->operation,
                                                             gtk_print_unix_dialog_get_page_setup(unix_dialog));
                       g_signal_connect(job->operation, "failed",
                                        G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                                          guarded("a print job", [&] {
                                            static_cast<Job*>(data)->finish(std::string(error ? error->message : "printing failed"));
                                          });
                                        }),
                                        job);
                       g_signal_connect(job->operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                                          auto* job = static_cast<Job*>(data);
                                          guarded("a print job", [&] { job->finish(std::nullopt); });
                                          g_object_unref(operation);
                                          delete job;
                                        }),
                                        job);
                       webkit_print_operation_print(job->operation);
                     });
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   job);
  gtk_widget_show(dialog);
}

std::string GtkShell::interface_font() const {
  gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string family = font_family(name);
  g_free(name);
  return family;
}

void GtkShell::open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(filter.name.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* documents = gtk_file_filter_new();
  gtk_file_filter_set_name(documents, filter.name.c_str());
  for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(documents, ("*." + extension).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), documents);
  auto* state = new std::function<void(std::vector<std::filesystem::path>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     std::unique_ptr<std::function<void(std::vector<std::filesystem::path>)>> done(
                         static_cast<std::function<void(std::vector<std::filesystem::path>)>*>(data));
                     std::vector<std::filesystem::path> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     guarded("the Open dialog's answer", [&] { (*done)(std::move(paths)); });
                     g_object_unref(dialog);
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkShell::open_uri(const std::string& uri) {
  // Asynchronous: finding and starting the handler must not hold up the main loop.
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::cerr << "unable to open " << *uri << ": " << (error ? error->message : "no handler") << "\n";
          if (error) g_error_free(error);
        }
      },
      new std::string(uri));
}

}  // namespace shell
