/*
 * Builds the context, the shell and the task pool, routes shell commands to dispatch_command and
 * returns the event loop's result. The command handler holds app by reference, so app must stay
 * alive until gtk.run returns.
 */
#include "lib/run.h"

#include <cstring>
#include <iostream>

#include "lib/app.h"
#include "lib/commands.h"
#include "shell/gtk/gtk_shell.h"

namespace lib {

int run(int argc, char** argv) {
  AppContext context = build_app_context(embedded_files());
  shell::GtkOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  shell::GtkShell gtk(context, options);
  TaskPool tasks;
  App app{gtk, context, tasks};
  shell::Handlers handlers;
  handlers.command = [&app](Call call, Responder respond) { dispatch_command(app, std::move(call), std::move(respond)); };
  handlers.window_event = [](const shell::WindowEvent&) {};
  handlers.ready = [] {};
  handlers.exit = [] {};
  return gtk.run(std::move(handlers));
}

}  // namespace lib
