#pragma once
// The command dispatcher: the one place where the contract between the interface and the host
// is fixed.

#include "lib/app.h"
#include "lib/call.h"

namespace lib {

/// Dispatches one call by its exact name. Main-thread commands reply before it returns; task
/// commands reply later, from the main thread. An unknown name is refused with a text naming it.
void dispatch_command(App& app, Call call, Responder respond);

}  // namespace lib
