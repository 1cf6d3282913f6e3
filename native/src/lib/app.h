#pragma once
// The application handle that commands and handlers receive.

#include "app/update/check_switch.h"
#include "lib/app_context.h"
#include "lib/tasks.h"
#include "shell/shell.h"

namespace lib {

/// The shell, the configuration, the task runtime and the process-wide states. Each state is
/// owned by its module and locks itself.
struct App {
  shell::Shell& shell;
  const AppContext& context;
  TaskPool& tasks;
  /// The update-check switch that `set_update_check` sets and the update service reads.
  app::update::CheckSwitch update_check{};
};

}  // namespace lib
