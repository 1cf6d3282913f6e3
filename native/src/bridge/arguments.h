#pragma once
// Taking a command's arguments. Each argument is read from the call's JSON object by its key and
// converted to its type; an optional one that is absent or null is not given; keys that no
// argument names are ignored. The first argument that fails ends the call before its body runs,
// with a text that names the command, the key and the reason.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "bridge/records.h"

namespace bridge {

/// A missing, mistyped or out-of-range argument, or a call from a window that may not make it.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Menu item ids with an accelerator text each, or null to remove it.
using ShortcutMap = std::map<std::string, std::optional<std::string>>;

namespace arguments {

/// Why a JSON value is not of a type; `convert` throws it, and the caller, who knows the command
/// and the key, turns it into an `ArgumentError`.
struct Mismatch {
  std::string reason;
};

/// Converts one JSON value to an argument type, or throws `Mismatch`. Defined for the types below.
template <typename T>
T convert(const json& value);

template <> std::string convert(const json& value);
template <> bool convert(const json& value);
/// A byte: a whole number from 0 to 255.
template <> std::uint8_t convert(const json& value);
template <> std::uint16_t convert(const json& value);
template <> std::uint64_t convert(const json& value);
template <> double convert(const json& value);
template <> std::vector<std::string> convert(const json& value);
/// Any JSON value, null included.
template <> json convert(const json& value);
template <> Frame convert(const json& value);
template <> Recent convert(const json& value);
template <> std::vector<Recent> convert(const json& value);
template <> Mark convert(const json& value);
template <> std::vector<Mark> convert(const json& value);
template <> std::array<double, 3> convert(const json& value);
template <> std::array<double, 4> convert(const json& value);
template <> ShortcutMap convert(const json& value);

/// How deep arrays and objects may nest in a call's arguments. Copying a JSON value recurses, so
/// a deeper body would exhaust the stack; the interface's records nest a handful of levels.
inline constexpr std::size_t max_argument_depth = 256;

/// Parses the JSON text of a call's arguments, refusing text that nests deeper than
/// `max_argument_depth` before any value is built. Empty text and null are an empty object.
/// Throws `ArgumentError` naming the command when the text is malformed or too deep.
json parse_arguments(std::string_view command, std::string_view text);

/// The value of a key in a call in JSON form, or none when the key is absent. Throws
/// `ArgumentError` when the call carries bytes or its arguments are not an object.
const json* find(const Call& call, std::string_view key);

/// Throws the `ArgumentError` of a key of a call.
[[noreturn]] void fail(const Call& call, std::string_view key, std::string_view reason);

template <typename T>
T take_required(const Call& call, std::string_view key) {
  const json* value = find(call, key);
  if (value == nullptr) fail(call, key, "the required key is missing");
  try {
    return convert<T>(*value);
  } catch (const Mismatch& mismatch) {
    fail(call, key, mismatch.reason);
  }
}

template <typename T>
std::optional<T> take_optional(const Call& call, std::string_view key) {
  const json* value = find(call, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  try {
    return convert<T>(*value);
  } catch (const Mismatch& mismatch) {
    fail(call, key, mismatch.reason);
  }
}

// The argument descriptors of the command table. Each has `take`, which reads its value from a
// call or throws `ArgumentError`.

/// A required argument of type T under a key.
template <typename T>
struct Required {
  std::string_view key;
  T take(const Call& call) const { return take_required<T>(call, key); }
};

/// An optional argument of type T under a key: absent or null is not given.
template <typename T>
struct Optional {
  std::string_view key;
  std::optional<T> take(const Call& call) const { return take_optional<T>(call, key); }
};

template <typename T>
Optional<T> optional(Required<T> argument) {
  return {argument.key};
}

inline Required<std::string> text(std::string_view key) { return {key}; }
inline Required<bool> boolean(std::string_view key) { return {key}; }
inline Required<std::uint8_t> byte(std::string_view key) { return {key}; }
inline Required<std::uint16_t> u16(std::string_view key) { return {key}; }
inline Required<std::uint64_t> u64(std::string_view key) { return {key}; }
inline Required<double> number(std::string_view key) { return {key}; }
inline Required<std::vector<std::string>> texts(std::string_view key) { return {key}; }
inline Required<json> any(std::string_view key) { return {key}; }
inline Required<Frame> frame(std::string_view key) { return {key}; }
inline Required<std::vector<Recent>> recents(std::string_view key) { return {key}; }
inline Required<std::vector<Mark>> marks(std::string_view key) { return {key}; }
template <std::size_t N>
Required<std::array<double, N>> numbers(std::string_view key) {
  return {key};
}
inline Required<ShortcutMap> shortcuts(std::string_view key) { return {key}; }

/// The label of the calling window, as the shell supplies it; refused when it is no document window.
struct CallingWindow {
  std::string take(const Call& call) const;
};
inline CallingWindow window() { return {}; }

/// The label of the calling web view, whatever window it is in.
struct CallingView {
  std::string take(const Call& call) const { return call.window; }
};
inline CallingView web_view() { return {}; }

/// A call in byte form, handed to the body unconverted: its raw body (none when the call came
/// in JSON form) and its request headers with lower-case names.
struct RawCall {
  const Call& take(const Call& call) const { return call; }
};
inline RawCall byte_form() { return {}; }

}  // namespace arguments
}  // namespace bridge
