/*
 * Decides from environment variables and the render nodes under /dev/dri whether WebKit's DMA-BUF
 * renderer is switched off, and turns that decision into variables recorded as the program's own.
 * The decision takes its inputs as parameters; the last function feeds it the real machine's.
 */
#include "startup/renderer.h"

#include <filesystem>

#include "startup/own_environment.h"

namespace startup {

bool dmabuf_renderer_off(bool has_render_node, const Environment& environment) {
  if (environment("WEBKIT_DISABLE_DMABUF_RENDERER")) return false;
  auto software = environment("LIBGL_ALWAYS_SOFTWARE");
  // Empty, "0" and "false" do not count as forcing software GL, so the later checks still decide;
  // "1" returns here.
  if (software && !software->empty() && *software != "0" && *software != "false") return true;
  if (auto driver = environment("GALLIUM_DRIVER"))
    if (*driver == "llvmpipe" || *driver == "softpipe" || *driver == "swrast") return true;
  return !has_render_node;
}

bool has_render_node() {
  std::error_code error;
  // A missing or unreadable /dev/dri ends the loop through `error` instead of throwing, and counts
  // as no render node.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> renderer_environment(bool has_render_node,
                                                                      const Environment& environment) {
  if (!dmabuf_renderer_off(has_render_node, environment)) return {};
  std::vector<std::pair<std::string, std::string>> settings{{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
  if (!environment("GDK_GL")) settings.emplace_back("GDK_GL", "disable");
  if (!environment("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) settings.emplace_back("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  return settings;
}

void choose_renderer() {
  // The whole list is made before the first variable is set, so no setting affects the checks for
  // the others.
  for (const auto& [name, value] : renderer_environment(has_render_node(), process_variable)) set_own_variable(name, value);
}

}  // namespace startup
