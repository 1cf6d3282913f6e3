/*
 * Sets environment variables and keeps the names it has set in one list that lives as long as the
 * process, shared by the setter and the getter.
 */
#include "startup/own_environment.h"

#include <cstdlib>

namespace startup {

namespace {

std::vector<std::string>& names() {
  static std::vector<std::string> set;
  return set;
}

}  // namespace

std::optional<std::string> process_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void set_own_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
  // A name set twice keeps its first place in the list and is not listed again; only its value
  // changes.
  for (const auto& known : names())
    if (known == name) return;
  names().push_back(name);
}

const std::vector<std::string>& own_variables() { return names(); }

}  // namespace startup
