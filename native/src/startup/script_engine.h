#pragma once
// Options of the web process's script engine, passed down through the environment that the web
// process inherits. The interface runs a great deal of code once at start (its modules' set-up,
// the first parse and layout); the engine compiles any function to machine code after a few
// hundred calls or loop turns, so much of that run-once code was compiled and kept. Asking for
// more turns before compiling leaves it interpreted; what typing runs is called thousands of
// times and is compiled all the same (measured: 7 MiB less written memory at start, keystrokes
// in a 1 MB text unchanged at the median and within the runs' spread at the 99th percentile).
// Likewise for the optimising compiler: functions the start calls a few thousand times were
// optimised, which paged in that compiler and kept its output. Five times the calls leave them
// at the first compiled tier (measured: 2 MiB less written memory at start, 3 MiB less for a
// second window; keystrokes in 1 MB unchanged, typing's loops still reach the optimiser; a
// threshold of 20,000 saved 1 MiB more but made the first paint later).

#include <string>
#include <utility>
#include <vector>

#include "startup/renderer.h"

namespace startup {

/// The engine options to set, as environment variables and values: each one the user has not
/// set already (a value the user gives, for measuring or otherwise, holds).
std::vector<std::pair<std::string, std::string>> script_engine_options(const Environment& environment);

/// Sets them for this process and the web processes it starts. Called before any thread exists.
void tune_script_engine();

}  // namespace startup
