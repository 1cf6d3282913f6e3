// Serving the application's own origin: the embedded files, the command channel and the
// window operations' channel, the navigation rules and the web context.
#include "shell/gtk/impl.h"

#include <libsoup/soup.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "file/save/encoding.h"
#include "bridge/arguments.h"
#include "lib/embedded_files.h"
#include "shell/gtk/guard.h"

namespace shell {

namespace {

// Hands the buffer to GLib without copying it. The vector moves to the heap first, so the data
// pointer stays valid until the last reference to the GBytes goes; the free function then gets the
// vector itself, not its data pointer, and deletes it.
GBytes* bytes_of(bridge::Bytes&& bytes) {
  auto* heap = new bridge::Bytes(std::move(bytes));
  return g_bytes_new_with_free_func(heap->data(), heap->size(), [](gpointer p) { delete static_cast<bridge::Bytes*>(p); },
                                    heap);
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& type, bridge::Bytes body) {
  // The size is read before the body is moved away, as the moved vector no longer tells it.
  auto size = static_cast<gint64>(body.size());
  GBytes* bytes = bytes_of(std::move(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream keeps its own reference to the bytes, so ours can go at once.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Error");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The response takes ownership of the headers, which is why they are not released below with the
  // response and the stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_json(WebKitURISchemeRequest* request, int status, const json& value) {
  // Invalid UTF-8 in a value is written as the replacement character; with the default handler
  // `dump` would throw and the request would lose this answer.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  finish(request, status, "application/json", bridge::Bytes(text.begin(), text.end()));
}

void finish_reply(WebKitURISchemeRequest* request, bridge::Reply reply) {
  switch (reply.kind) {
    case bridge::Reply::Kind::Json: finish_json(request, 200, reply.value); break;
    case bridge::Reply::Kind::Bytes: finish(request, 200, "application/octet-stream", std::move(reply.bytes)); break;
    case bridge::Reply::Kind::Error: finish_json(request, 500, reply.value); break;
    // A reply still marked as pending has nothing to send, so it becomes an error and the page's
    // promise does not hang.
    case bridge::Reply::Kind::Later: finish_json(request, 500, "the command gave no answer"); break;
  }
}

/// A request's body, whole: empty when it has none, none when reading it failed part way (a
/// short body must never pass for the whole one).
std::optional<bridge::Bytes> read_body(WebKitURISchemeRequest* request) {
  // The caller owns this stream, hence the release after the loop on both the good and the failed
  // path.
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return bridge::Bytes{};
  bridge::Bytes body;
  std::uint8_t chunk[64 * 1024];
  bool failed = false;
  while (true) {
    // A read may give fewer bytes than asked for, so only `n` of them are appended. Zero marks the
    // end and a negative count an error: a body of 150 KiB takes at least three reads and then one
    // that gives zero.
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n < 0) failed = true;
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  if (failed) return std::nullopt;
  return body;
}

}  // namespace

/// A secret for one run that only the shell's own page script knows and sends with every call.
/// It travels in a request header, which a browser never lets a no-cors request carry, so a
/// frame of another origin (a sandboxed one included) cannot forge a call even without CORS.
std::string make_call_proof() {
  // Four 32-bit draws, each padded to eight hex digits, give 32 characters: a draw of 255 becomes
  // `000000ff`. The ninth char of `part` holds the terminating zero.
  std::random_device random;
  std::string proof;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    proof += part;
  }
  return proof;
}

auto GtkShell::Impl::is_own_page(WebKitWebView* view) const -> bool {
  const char* uri = webkit_web_view_get_uri(view);
  std::string prefix = context.origin() + "/";
  return uri && std::string_view(uri).starts_with(prefix);
}

// Unlike `is_own_page`, this also accepts the bare origin without a slash after it. A null address
// is refused.
auto GtkShell::Impl::is_own_uri(const char* uri) const -> bool {
  std::string prefix = context.origin() + "/";
  return uri && (std::string_view(uri).starts_with(prefix) || std::string_view(uri) == context.origin());
}

auto GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) -> void {
  auto* impl = static_cast<Impl*>(data);
  // A request is finished exactly once; a failure before that still answers it.
  bool finished = false;
  // `finished` lives outside the guarded call, so its value is still known here when `serve` is
  // left by an exception.
  guarded("serving a request", [&] { impl->serve(request, finished); });
  if (!finished) finish_json(request, 500, "the request failed in the shell");
}

// Paths outside `/__shell/` are files. Everything else must pass the checks on window, page,
// origin and proof, then on the method, before its headers and body are read and it goes to the
// command handler or to `run_operation`. Each path that answers, or hands the request on to be
// answered later, sets `finished` first, so that `on_scheme_request` does not answer again.
auto GtkShell::Impl::serve(WebKitURISchemeRequest* request, bool& finished) -> void {
  auto answer = [&](int status, const json& value) {
    finished = true;
    finish_json(request, status, value);
  };
  std::string path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!path.starts_with("/__shell/")) {
    if (!is_own_uri(uri)) return answer(404, "not found");
    // A prepared file wins over the embedded one of the same path; `on_load_changed` drops the
    // prepared ones once a load has finished.
    auto served = prepared.take(path);
    if (!served) served = lib::serve_embedded(context.files, path);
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
  // A missing Origin header is accepted, but one that is present must match exactly, so the `null`
  // sent by a sandboxed frame is refused. The proof has to be there in every case.
  if (!window || !is_own_page(view) || !is_own_uri(uri) || (origin && std::string_view(origin) != context.origin()) ||
      !proof || proof != call_proof)
    return answer(403, "calls are answered only for the application's own pages");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") return answer(405, "a call is a POST request");

  bridge::Call call;
  call.window = window->label;
  // Without the form header the body is read as JSON.
  bool is_bytes = false;
  if (request_headers) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, request_headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string key = name;
      // Header names are case-insensitive, so they are lowered before the comparisons and before
      // they become keys. The `unsigned char` matters because `tolower` is undefined for negative
      // values.
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      // The form and the proof stay out of `call.headers`, so the command handler does not see
      // them.
      if (key == "x-shell-form") is_bytes = std::string_view(value) == "bytes";
      else if (key != "x-shell-proof") call.headers[key] = value;
    }
  }
  bool is_command = path.starts_with("/__shell/invoke/");
  // 16 and 12 are the lengths of `/__shell/invoke/` and `/__shell/op/`, so
  // `/__shell/op/window:show` gives `window:show`. Only command names are decoded, because the
  // page script encodes only those; one that cannot be decoded becomes empty.
  std::string name = is_command ? lib::percent_decode(path.substr(16)).value_or("") : path.substr(12);
  auto body = read_body(request);
  if (!body) return answer(500, (is_command ? "command " : "operation ") + name + ": the request body could not be read");
  if (is_command) {
    call.command = name;
    try {
      if (is_bytes) call.body = std::move(*body);
      else call.args = bridge::arguments::parse_arguments(call.command, std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    } catch (const bridge::ArgumentError& refusal) {
      std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
      // The body is searched for half a surrogate pair only after parsing has refused it, to name
      // the exact character instead of giving the general message.
      if (auto unit = file::save::lone_surrogate(text))
        return answer(500, "command " + call.command + ": the text holds the character " + *unit +
                               ", half of a pair without its other half, which cannot be written");
      return answer(500, refusal.what());
    }
    if (!handlers.command) return answer(500, "command " + call.command + " not found");
    // The handler may answer after `serve` has returned, so the request is kept alive until the
    // callback releases it. The callback has no guard against a second call: it must run exactly
    // once.
    g_object_ref(request);
    finished = true;
    handlers.command(std::move(call), [request](bridge::Reply reply) {
      finish_reply(request, std::move(reply));
      g_object_unref(request);
    });
    return;
  }
  if (path.starts_with("/__shell/op/")) {
    call.command = name;
    try {
      call.args = bridge::arguments::parse_arguments(name, std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    } catch (const bridge::ArgumentError& refusal) {
      return answer(500, refusal.what());
    }
    // Permission depends on the label the shell holds for the calling window, and is checked
    // before the operation runs.
    if (!lib::is_shell_operation_allowed(context, window->label, name)) return answer(500, name + " not allowed");
    g_object_ref(request);
    finished = true;
    // Copies of `reply` share this flag, so the first answer wins. If an operation answers and
    // then throws, the answer from the catch block is dropped, instead of finishing and releasing
    // the request twice.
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
      // `reply` is passed as a copy; it stays usable in the catch blocks even when the operation
      // has moved its own away.
      run_operation(window->label, call, reply);
    } catch (const bridge::ArgumentError& refusal) {
      reply(500, refusal.what());
    } catch (const std::exception& failure) {
      reply(500, name + " failed: " + failure.what());
    }
    return;
  }
  answer(404, "not found");
}

auto GtkShell::Impl::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
  return guarded("deciding a navigation", [&] { return static_cast<Impl*>(data)->decide_policy(decision, type); });
}

// Addresses that may load inside the application: its own, the two built-in blank documents, and
// blobs created by its own origin. Blobs of other origins fail the prefix.
auto GtkShell::Impl::is_frame_address(const char* uri) const -> bool {
  if (is_own_uri(uri)) return true;
  if (!uri) return false;
  std::string_view address(uri);
  return address == "about:blank" || address == "about:srcdoc" || address.starts_with("blob:" + context.origin() + "/");
}

auto GtkShell::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
  // FALSE leaves the decision to WebKit's default. Returning here also keeps the cast below valid,
  // since a response decision is not a navigation decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // The type is tested too, so a request for a new window is never let through, not even for an
  // own address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_frame_address(uri)) return FALSE;
  // Only a user's click or key press may open an address outside, so a script cannot do it alone.
  // The load in the application is ignored either way.
  if (uri && webkit_navigation_action_is_user_gesture(action) &&
      (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "mailto:")))
    self.open_uri(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

auto GtkShell::Impl::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) -> void {
  guarded("a page load", [&] {
    auto* impl = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_FINISHED) {
      // The page has fetched its files by now, so what was prepared for it is let go before the
      // heap is trimmed.
      impl->prepared.drop();
      impl->trim_heap_soon();
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
    // Backs up `decide_policy` for a load that got this far with a foreign address. It is stopped
    // at the start; once committed, the old page is already gone, so the window's own page is
    // loaded again.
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

// Creates the web context the views are to use. The scheme has to be registered before a page of
// the application is loaded from it, or the address would have no handler.
auto GtkShell::Impl::start() -> void {
  follow_desktop_scheme();
  std::filesystem::path dir = self.config_dir();
  std::string data = (dir / "webview").string(), cache = (dir / "webview-cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The callback gets `this` as a plain pointer with no release function, so the Impl must outlive
  // the requests of this context.
  webkit_web_context_register_uri_scheme(web_context, context.scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Marked secure, the application's pages can use web features that browsers keep to secure
  // origins; CORS has to be enabled for the scheme separately.
  webkit_security_manager_register_uri_scheme_as_secure(security, context.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.scheme.c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

auto GtkShell::Impl::trim_heap_soon() -> void {
  // Loads that finish close together share one trim: with loads ending at 0 and 0.5 seconds, the
  // second finds `trim_due` set and a single trim runs at about 1 second. The flag is cleared in
  // the timer, so a later load can schedule again.
  if (trim_due) return;
  trim_due = true;
  self.after(std::chrono::seconds(1), [this] {
    trim_due = false;
    // Gives free heap memory back to the system, which glibc may otherwise keep for the process;
    // zero asks for no extra room at the top of the heap.
    malloc_trim(0);
  });
}

}  // namespace shell
