/*
 * Checks how the renderer settings follow from two inputs, whether a render node exists and what
 * the environment says. Both functions take the environment as a lookup function, so the tests
 * feed them a map and do not depend on the machine they run on.
 */
#include <gtest/gtest.h>

#include <map>

#include "startup/renderer.h"

namespace {

TEST(Renderer, DmaBufOffWhereOnlySoftwareGlExistsAndTheUsersChoiceHolds) {
  // The off field says whether the program itself should turn the DMA-BUF renderer off. It is
  // therefore false when the user has already set that variable, even to 1.
  struct Case {
    const char* name;
    bool render_node;
    std::map<std::string, std::string> environment;
    bool off;
  } cases[] = {
      {"a GPU serves", true, {}, false},
      {"no render node", false, {}, true},
      {"software GL forced", true, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true},
      {"software GL switch left off", true, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false},
      {"llvmpipe named", true, {{"GALLIUM_DRIVER", "llvmpipe"}}, true},
      {"a hardware driver named", true, {{"GALLIUM_DRIVER", "radeonsi"}}, false},
      // The user's own setting is WebKit's: it is left as it stands, either way.
      {"user forces it on without a GPU", false, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, false},
      {"user forces it off", true, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, false},
  };
  for (const auto& c : cases) {
    auto environment = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      // An absent variable gives nullopt, which differs from one set to a value such as "0".
      return it == c.environment.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(startup::dmabuf_renderer_off(c.render_node, environment), c.off) << c.name;
  }
}

TEST(Renderer, SoftwareGlIsLeftOutOfTheToolkitAndThePaintingUnlessTheUserChose) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // The settings are the variables to add, in this order. With no render node there are three;
  // where the user has set GDK_GL and the Skia variable, those two drop out and one remains. A
  // user who set the DMA-BUF variable gets none.
  struct Case {
    const char* name;
    bool render_node;
    std::map<std::string, std::string> environment;
    Settings settings;
  } cases[] = {
      {"a GPU serves", true, {}, {}},
      {"no render node",
       false,
       {},
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GDK_GL", "disable"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}},
      {"the user's own settings hold",
       false,
       {{"GDK_GL", "always"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
      // The user chose the renderer: neither is touched.
      {"user forces the renderer off", true, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, {}},
  };
  for (const auto& c : cases) {
    auto environment = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(startup::renderer_environment(c.render_node, environment), c.settings) << c.name;
  }
}

}  // namespace
