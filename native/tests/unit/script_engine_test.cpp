/*
 * Checks which JavaScriptCore threshold options are set at startup, given the environment. Five
 * are set by default, and each one the user has already given is left out on its own, without
 * affecting the others.
 */
#include <gtest/gtest.h>

#include <map>

#include "startup/script_engine.h"

namespace {

TEST(ScriptEngine, CompileThresholdsAreRaisedUnlessTheUserSetThem) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  // Turns a map into the lookup function the code expects. The inner lambda holds its own copy of
  // the map, because it is used after this call has returned.
  auto with = [](std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
      auto it = values.find(name);
      return it == values.end() ? std::nullopt : std::optional(it->second);
    };
  };
  const Options optimiser{{"JSC_thresholdForOptimizeAfterWarmUp", "5000"},
                          {"JSC_thresholdForOptimizeAfterLongWarmUp", "5000"},
                          {"JSC_thresholdForOptimizeSoon", "5000"}};
  // Appends the three optimiser options to the given ones. The result is compared as a vector, so
  // the JIT options must come first.
  auto after = [&](Options first) {
    first.insert(first.end(), optimiser.begin(), optimiser.end());
    return first;
  };
  EXPECT_EQ(startup::script_engine_options(with({})),
            after({{"JSC_thresholdForJITAfterWarmUp", "2000"}, {"JSC_thresholdForJITSoon", "500"}}));
  // A value the user gives holds, an empty one included; the other options are still set.
  EXPECT_EQ(startup::script_engine_options(with({{"JSC_thresholdForJITAfterWarmUp", "500"}})),
            after({{"JSC_thresholdForJITSoon", "500"}}));
  EXPECT_EQ(startup::script_engine_options(with({{"JSC_thresholdForJITSoon", ""}})),
            after({{"JSC_thresholdForJITAfterWarmUp", "2000"}}));
  // Here one of the optimiser options is the user's, so the list is written out in full: after()
  // would add all three.
  EXPECT_EQ(startup::script_engine_options(with({{"JSC_thresholdForOptimizeSoon", "1000"}})),
            (Options{{"JSC_thresholdForJITAfterWarmUp", "2000"},
                     {"JSC_thresholdForJITSoon", "500"},
                     {"JSC_thresholdForOptimizeAfterWarmUp", "5000"},
                     {"JSC_thresholdForOptimizeAfterLongWarmUp", "5000"}}));
}

}  // namespace
