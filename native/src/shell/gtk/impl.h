#pragma once
// The GTK shell's own state, shared by its topic files: windows and their web views, the web
// context, the application and the automation session. Only the shell's sources include this.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/call.h"
#include "lib/prepared_files.h"
#include "shell/gtk/gtk_shell.h"

namespace shell {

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

/// Asks the window manager to announce the frame it will give a realized window, so its outer
/// size is known before the window is mapped (X11; elsewhere nothing).
void request_frame_extents(GtkWindow* window);

/// Takes the desktop's colour scheme for the windows until a page chooses (a page following the
/// system asks the same): a dark desktop's first window, its page's `prefers-color-scheme`
/// included, is dark before the page has run. The portal's answer is not waited for.
void follow_desktop_scheme();

/// The label a window or web view was made for.
std::string label_of(gpointer object);

/// A secret for one run that only the shell's own page script knows and sends with every call.
std::string make_call_proof();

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
  /// The windows told of the desktop's accent changes, and whether the one subscription exists.
  std::set<std::string> accent_listeners;
  bool accent_watched = false;
  /// Automation: the session has been given "main"; later windows it asks for are made for it.
  bool automation_has_main = false;
  bool automation_wants_window = false;
  WebKitWebView* automation_view = nullptr;
  /// The first page's files, decompressed while the web process starts.
  lib::PreparedFiles prepared;
  /// The windows' icons are decoded once, for the first window, after its page was asked for.
  bool icons_set = false;
  /// A heap trim is due: one for every burst of page loads.
  bool trim_due = false;

  void attach_menu(Window& window);

  Impl(GtkShell& self, const lib::AppContext& context, GtkOptions options)
      : self(self), context(context), options(options) {}

  Window* find(const std::string& label);
  const Window* find(const std::string& label) const;
  Window* find(WebKitWebView* view);

  void report(const std::string& label, WindowEventKind kind, bool focused = false);

  /// Whether a web view shows a page of the application's own origin.
  bool is_own_page(WebKitWebView* view) const;

  bool is_own_uri(const char* uri) const;

  // The application's own origin: embedded files, commands and shell operations.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);

  void serve(WebKitURISchemeRequest* request, bool& finished);

  using OpDone = std::function<void(int, json)>;

  /// Runs one window or dialog operation of a page. Its arguments are read through the same
  /// checked converters as command arguments; a mistyped one throws `ArgumentError` before
  /// anything is done.
  void run_operation(const std::string& label, const bridge::Call& call, OpDone done);

  /// A dialog button as the page gives it: {key, label}, the label defaulting to the key.
  struct Button {
    std::string key;
    std::string label;
  };

  static std::vector<Button> buttons_of(const bridge::Call& call);

  void message_dialog(GtkWindow* parent, const bridge::Call& call, OpDone done);

  /// A file-type filter of an Open or Save dialog as the page gives it.
  struct FilterArgument {
    std::string name;
    std::vector<std::string> extensions;
  };

  static std::vector<FilterArgument> filters_of(const bridge::Call& call);

  /// A filter shown in a file dialog, with the extensions a chosen name should end in.
  struct ChooserFilter {
    GtkFileFilter* filter;
    std::vector<std::string> extensions;
  };

  /// What a file dialog's answer needs.
  struct FileDialogState {
    Impl* impl;
    GtkWindow* parent;
    bool save;
    std::shared_ptr<std::vector<ChooserFilter>> filters;
    OpDone done;
  };

  void file_dialog(GtkWindow* parent, bool save, const bridge::Call& call, OpDone done);

  void on_file_chosen(FileDialogState& state, GtkNativeDialog* dialog, int response);

  /// Asks whether to replace an existing file; `answer` hears the choice when the user makes it.
  void confirm_replace(GtkWindow* parent, const std::string& path, std::function<void(bool)> answer);

  // Navigation: a document window never leaves the application's origin.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);

  /// Whether a frame may load an address: the application's own files, and in sub-frames also
  /// empty and inline documents and blobs of the own origin (the print frame). The main frame
  /// is held to the own origin by `on_load_changed`.
  bool is_frame_address(const char* uri) const;

  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  /// The main frame's loads. A policy decision cannot tell the main frame from a sub-frame, so
  /// a main-frame load of anything but the own origin (an empty or inline document, which would
  /// leave the window without its shell and so without a way to close) is stopped as it starts,
  /// and should one commit all the same, the window's own page is loaded again.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);

  /// The window's close button: the page decides (it may save, ask or refuse).
  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data);

  void on_destroyed(const std::string& label);

  /// The first start: the windows of the configuration, then the host's set-up step.
  bool begin();

  bool create(const lib::WindowConfig& config);

  void on_configure(const std::string& label);

  // Files dragged over a window reach its interface as the shell's notifications — enter, over,
  // leave and drop — with their paths and the position in physical pixels. Drags that carry no
  // files (the page's own) are left to the page.
  static json drag_event(const char* type, const json& paths, GtkWidget* view, int x, int y);

  static json dropped_paths(GtkSelectionData* selection);

  void connect_drops(WebKitWebView* view, const std::string& label);

  // Automation: a WebDriver session drives the window "main" as a user does.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

  void automation_started(WebKitAutomationSession* session);

  /// A WebDriver "new window": a new document window, made through the registry like any
  /// other, waited for here because the session needs its web view at once.
  WebKitWebView* window_for_automation();

  /// Every window's icon, from the embedded pictures; windows get none when they cannot be read.
  void set_default_icons();

  /// Hands the heap's free pages back to the system a second after a page has loaded, once the
  /// buffers of its start (decompressed files, requests) are freed: they stay mapped otherwise.
  /// Measured on a cold start (medians of two interleaved runs of five): 3 to 6 MiB less private
  /// memory and 3 MiB less resident memory in the process tree.
  void trim_heap_soon();

  void start();
};

}  // namespace shell
