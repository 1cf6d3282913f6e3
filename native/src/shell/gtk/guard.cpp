/*
 * Rethrows the exception being handled to learn its type, then writes one line to standard error.
 */
#include "shell/gtk/guard.h"

#include <exception>
#include <iostream>

namespace shell {

void report_escaped(const char* where) noexcept {
  try {
    // Needs an exception in flight; without one, this ends the program.
    throw;
  } catch (const std::exception& failure) {
    std::cerr << "error in " << where << ": " << failure.what() << "\n";
  } catch (...) {
    std::cerr << "error in " << where << ": an unknown failure\n";
  }
}

}  // namespace shell
