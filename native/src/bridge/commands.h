#pragma once
// The command dispatcher: the one place where the contract between the interface and the host
// is fixed.

#include "lib/app.h"
#include "bridge/call.h"

namespace bridge {

using lib::App;

/// A command of the contract as the interface sees it: its name, the JSON keys it reads ("key?"
/// for an optional one), and whether it takes a raw body instead.
struct CommandSignature {
  std::string name;
  std::vector<std::string> keys;
  bool takes_bytes = false;
};

/// Every command of the table, in its order.
std::vector<CommandSignature> command_signatures();

/// Dispatches one call by its exact name. Main-thread commands reply before it returns; task
/// commands reply later, from the main thread. An unknown name is refused with a text naming it.
void dispatch_command(App& app, Call call, Responder respond);

}  // namespace bridge
