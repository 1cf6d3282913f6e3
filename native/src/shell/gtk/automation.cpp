// Automation: a WebDriver session drives the window "main" as a user does.
#include "shell/gtk/impl.h"

#include "shell/gtk/guard.h"

namespace shell {

auto GtkShell::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) -> void {
  guarded("an automation session", [&] { static_cast<Impl*>(data)->automation_started(session); });
}

// Names the application to the session, then answers its requests for a view: the existing main
// window the first time, a newly opened window after that.
auto GtkShell::Impl::automation_started(WebKitAutomationSession* session) -> void {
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
                       // The flag hands "main" out once; a request that comes before that window
                       // exists leaves the flag unset.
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

// Opens a window through the handler and waits for `automation_view` to be filled in; null when
// there is no handler or no view came.
auto GtkShell::Impl::window_for_automation() -> WebKitWebView* {
  if (!handlers.new_window) return nullptr;
  // Cleared first, so the view of an earlier request cannot be taken for this one's.
  automation_view = nullptr;
  automation_wants_window = true;
  handlers.new_window();
  // Iterating the main context here lets the new window's events run during the wait.
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!automation_view && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  automation_wants_window = false;
  return automation_view;
}

}  // namespace shell
