/*
 * Shows the calling window for "show_window" and answers any other name with an error.
 */
#include "lib/commands.h"

namespace lib {

void dispatch_command(App& app, Call call, Responder respond) {
  if (call.command == "show_window") {
    app.shell.show(call.window);
    respond(Reply::of(nullptr));
    return;
  }
  respond(Reply::error("command " + call.command + " not found"));
}

}  // namespace lib
