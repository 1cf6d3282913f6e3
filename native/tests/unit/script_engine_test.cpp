#include <gtest/gtest.h>

#include <map>

#include "startup/script_engine.h"

namespace {

TEST(ScriptEngine, CompileThresholdsAreRaisedUnlessTheUserSetThem) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  auto with = [](std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
      auto it = values.find(name);
      return it == values.end() ? std::nullopt : std::optional(it->second);
    };
  };
  EXPECT_EQ(startup::script_engine_options(with({})),
            (Options{{"JSC_thresholdForJITAfterWarmUp", "2000"}, {"JSC_thresholdForJITSoon", "500"}}));
  // A value the user gives holds, an empty one included; the other option is still set.
  EXPECT_EQ(startup::script_engine_options(with({{"JSC_thresholdForJITAfterWarmUp", "500"}})),
            (Options{{"JSC_thresholdForJITSoon", "500"}}));
  EXPECT_EQ(startup::script_engine_options(with({{"JSC_thresholdForJITSoon", ""}})),
            (Options{{"JSC_thresholdForJITAfterWarmUp", "2000"}}));
}

}  // namespace
