#pragma once
// The application handle that commands and handlers receive.

#include "app/update/check_switch.h"
#include "lib/app_context.h"
#include "lib/tasks.h"
#include "shell/shell.h"

namespace window::documents {
class Documents;
}

namespace file::recent {
class Recents;
}

namespace lib {

/// The shell, the configuration, the task runtime and the process-wide states. Each state is
/// owned by its module and locks itself.
struct App {
  shell::Shell& shell;
  const AppContext& context;
  TaskPool& tasks;
  /// The document-window registry; registered at start-up before any window is made.
  window::documents::Documents* documents = nullptr;
  /// The recent-files list of this run; registered at start-up.
  file::recent::Recents* recents = nullptr;
  /// The update-check switch that `set_update_check` sets and the update service reads.
  app::update::CheckSwitch update_check{};
};

}  // namespace lib
