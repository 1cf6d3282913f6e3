#include "startup/script_engine.h"

#include <cstdlib>

namespace startup {

namespace {

/// Calls and loop turns before a function is compiled at all, and before one that is known to be
/// hot is; the engine's own defaults are 500 and 100.
const std::pair<const char*, const char*> tuned[] = {
    {"JSC_thresholdForJITAfterWarmUp", "2000"},
    {"JSC_thresholdForJITSoon", "500"},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> script_engine_options(const Environment& environment) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& [name, value] : tuned)
    if (!environment(name)) options.emplace_back(name, value);
  return options;
}

void tune_script_engine() {
  auto environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  for (const auto& [name, value] : script_engine_options(environment)) ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace startup
