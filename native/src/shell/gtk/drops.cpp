// Files dragged onto a window, reported to its page with their paths and position.
#include "shell/gtk/impl.h"

#include "shell/gtk/guard.h"

namespace shell {

// GTK gives x and y in logical pixels of the widget, so they are multiplied by the scale factor
// before they reach the page. At scale 2 a pointer at (100, 40) is reported as (200, 80).
auto GtkShell::Impl::drag_event(const char* type, const json& paths, GtkWidget* view, int x, int y) -> json {
  int scale = gtk_widget_get_scale_factor(view);
  return json{{"type", type}, {"paths", paths}, {"position", {{"x", x * scale}, {"y", y * scale}}}};
}

// Returns an empty array when the selection holds no URIs, as in a drag of plain text. The data
// handler below reads that as "no files" and reports nothing.
auto GtkShell::Impl::dropped_paths(GtkSelectionData* selection) -> json {
  json paths = json::array();
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return paths;
  // The URI list ends with a null pointer. An entry that names no local file, such as a web
  // address, gives a null path and is skipped, so the result can be shorter than the list or
  // empty.
  for (gchar** u = uris; *u; ++u)
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.push_back(path);
      g_free(path);
    }
  g_strfreev(uris);
  return paths;
}

auto GtkShell::Impl::connect_drops(WebKitWebView* view, const std::string& label) -> void {
  // The view owns this copy of the label and frees it when it goes. label_of reads it back under
  // the same key.
  g_object_set_data_full(G_OBJECT(view), "scrivelle-label", g_strdup(label.c_str()), g_free);
  // The toolkit says "leave" just before "drop", and the web view already holds the data it
  // fetched while the drag moved: a drop takes the paths announced on entering.
  g_signal_connect(view, "drag-drop", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* context, int x, int y, guint, gpointer data) {
                     guarded("a file drop", [&] {
                       auto* impl = static_cast<Impl*>(data);
                       Window* window = impl->find(WEBKIT_WEB_VIEW(w));
                       if (!window) return;
                       // Paths for this very drag were announced by "enter", so the drop can be
                       // reported at once. Clearing leave_pending disarms the task that
                       // "drag-leave" posted just before; otherwise the page would get a "leave"
                       // after its "drop".
                       if (window->dragging == context) {
                         window->dragging = nullptr;
                         window->leave_pending = false;
                         impl->self.emit(window->label, "shell:drag-drop", drag_event("drop", window->drag_paths, w, x, y));
                       } else {
                         // No paths are known for this drag yet. Its context is kept, and the data
                         // handler reports the drop when the paths arrive.
                         window->dropping = context;
                       }
                     });
                     // FALSE lets the signal go on to the web view's own handling, so these
                     // handlers only watch the drag.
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
                     // The drop came before its data, so this is reported as "drop" with the paths
                     // just read, and both drag markers are cleared.
                     if (window->dropping == context) {
                       window->dropping = nullptr;
                       window->dragging = nullptr;
                       impl->self.emit(window->label, "shell:drag-drop", drag_event("drop", paths, w, x, y));
                     } else if (window->dragging != context) {
                       // Remembering the context makes "enter" happen once per drag: when the web
                       // view asks for the same drag's data again, neither branch matches and
                       // nothing is sent.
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
                       // Motion is reported only after "enter", so the page never gets an "over"
                       // for a drag without files.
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
                     // Whether this is a real departure or the prelude to a drop is not known yet,
                     // so the decision is put off to a posted task. A drop handled in between
                     // clears the flag and the task then does nothing.
                     window->leave_pending = true;
                     // The label is captured instead of the Window pointer, because the window may
                     // be destroyed before the task runs. The task looks it up again and gives up
                     // if it is gone.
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

}  // namespace shell
