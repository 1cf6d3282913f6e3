#pragma once
// The program itself, beside `main`: it puts the host's modules and the GTK shell together.

/// Starts the program and runs its event loop; answers the process's exit code.
int run(int argc, char** argv);
