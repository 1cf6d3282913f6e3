#pragma once
// The choice of the web views' renderer from what the machine offers. WebKit's DMA-BUF renderer
// draws through the GPU; where only software GL exists it costs start-up time and memory for
// nothing, so it is switched off there. The choice is made once, before the first web view.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace startup {

/// Reads one environment variable; none when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

/// Whether the DMA-BUF renderer must be switched off: never when the user already chose through
/// `WEBKIT_DISABLE_DMABUF_RENDERER` (which holds either way); else when the machine has no GPU
/// render node, or GL is forced to a software driver (`LIBGL_ALWAYS_SOFTWARE`, or
/// `GALLIUM_DRIVER` naming llvmpipe, softpipe or swrast).
bool dmabuf_renderer_off(bool has_render_node, const Environment& environment);

/// Whether the machine has a GPU render node (`/dev/dri/renderD*`).
bool has_render_node();

/// The environment variables and values that make the choice, where the DMA-BUF renderer is off:
/// - `WEBKIT_DISABLE_DMABUF_RENDERER=1`;
/// - `GDK_GL=disable`: nothing draws with the toolkit's own GL then, and the toolkit would
///   otherwise probe for it while it starts, loading the software GL driver before the first web
///   view can be made (measured: the first painted content about 17 ms sooner);
/// - `WEBKIT_SKIA_ENABLE_CPU_RENDERING=1`: the page is painted by the CPU directly instead of by
///   GL commands that the software driver then carries out on the CPU (measured: a new window's
///   first paint after it is mapped some 30 ms sooner, the web process ready for its page about
///   10 ms sooner).
/// A variable the user set holds. Nothing where a GPU serves.
std::vector<std::pair<std::string, std::string>> renderer_environment(bool has_render_node,
                                                                      const Environment& environment);

/// Makes the choice for this process and the web processes it starts: sets the variables of
/// `renderer_environment`. Called before any thread or web view exists.
void choose_renderer();

}  // namespace startup
