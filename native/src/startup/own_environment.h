#pragma once
// The environment variables the program sets for itself and the web processes it starts (the
// renderer's choice, the script engine's tuning). A program started for the writer, such as the
// browser a link opens in, gets the environment the writer started this one with: the variables
// set here are taken out of its environment again.

#include <optional>
#include <string>
#include <vector>

namespace startup {

/// The value of one variable of this process's environment; none when it is not set.
std::optional<std::string> process_variable(const std::string& name);

/// Sets a variable for this process and the web processes it starts, and remembers it as the
/// program's own.
void set_own_variable(const std::string& name, const std::string& value);

/// The names of the variables the program set itself, in the order it set them.
const std::vector<std::string>& own_variables();

}  // namespace startup
