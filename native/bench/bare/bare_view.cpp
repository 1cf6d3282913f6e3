// The floor the platform sets for a start: a GTK application whose windows each hold one WebKit
// view showing a short page of text, with nothing of the program's own. Like the program, a
// second start hands its file to the running instance, which opens a window whose view is
// related to the first one (one web process). The start-up benchmark runs it as a variant
// (`bare=build/native/bare_view`) beside the program, so the program's own share of the first
// paint and of the memory reads as the difference.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

constexpr const char* page =
    "<!doctype html><meta charset=utf-8><body style='font:16px sans-serif;margin:40px'>"
    "<h1>A document</h1><p>A paragraph of text that the window shows once it has painted.</p>"
    "<ul><li>one<li>two</ul>";

WebKitWebView* first_view = nullptr;

void open_window(GtkApplication* application) {
  GtkWidget* window = gtk_application_window_new(application);
  // The program's own first-run size: a window's buffers grow with its area (at 900 by 700 the
  // floor read about 16 MiB lower in RSS, all of it window buffers in the UI process).
  gtk_window_set_default_size(GTK_WINDOW(window), 1728, 1080);
  GtkWidget* view = first_view ? webkit_web_view_new_with_related_view(first_view) : webkit_web_view_new();
  if (!first_view) first_view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
}

void on_activate(GApplication* application, gpointer) { open_window(GTK_APPLICATION(application)); }

void on_open(GApplication* application, GFile**, gint, const gchar*, gpointer) {
  open_window(GTK_APPLICATION(application));
}

}  // namespace

int main(int argc, char** argv) {
  // The same renderer choice as the program makes where no GPU render node exists.
  if (!g_file_test("/dev/dri", G_FILE_TEST_IS_DIR)) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  GtkApplication* application = gtk_application_new("org.scrivelle.BareView", G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(application, "open", G_CALLBACK(on_open), nullptr);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
