#pragma once

namespace lib {

/// Starts the program and runs its event loop; answers the process's exit code.
int run(int argc, char** argv);

}  // namespace lib
