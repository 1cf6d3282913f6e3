#pragma once
// The one trampoline for every C callback the toolkit calls (signals, idles, timeouts, the URI
// scheme): an exception that escapes a body is reported on standard error and never unwinds
// into GTK or WebKit, which cannot pass it on.

#include <type_traits>
#include <utility>

namespace shell {

/// Reports the exception in flight, naming the callback it escaped from.
void report_escaped(const char* where) noexcept;

/// Runs a callback's body; when it throws, reports it and answers the result type's zero value
/// (FALSE, a null pointer), which tells the toolkit that nothing was handled.
template <typename Body>
auto guarded(const char* where, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  using Result = std::invoke_result_t<Body&>;
  try {
    return body();
  } catch (...) {
    report_escaped(where);
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
}

}  // namespace shell
