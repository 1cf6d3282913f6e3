#include "startup/script_engine.h"

#include "startup/own_environment.h"

namespace startup {

namespace {

/// Calls and loop turns before a function is compiled at all, and before one that is known to be
/// hot is (the engine's own defaults are 500 and 100); then, for a compiled function, before its
/// optimised compile, whose compiler's own code the process otherwise pages in at start (the
/// engine's default is 1000 for each of the three).
const std::pair<const char*, const char*> tuned[] = {
    {"JSC_thresholdForJITAfterWarmUp", "2000"},
    {"JSC_thresholdForJITSoon", "500"},
    {"JSC_thresholdForOptimizeAfterWarmUp", "5000"},
    {"JSC_thresholdForOptimizeAfterLongWarmUp", "5000"},
    {"JSC_thresholdForOptimizeSoon", "5000"},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> script_engine_options(const Environment& environment) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& [name, value] : tuned)
    if (!environment(name)) options.emplace_back(name, value);
  return options;
}

void tune_script_engine() {
  for (const auto& [name, value] : script_engine_options(process_variable)) set_own_variable(name, value);
}

}  // namespace startup
