#pragma once
// One command call from the interface and its reply, as the shell and the dispatcher pass them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bridge {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

/// A command call: its name, its arguments in JSON form or in byte form, and the label of the
/// calling window as the shell knows it (never a value the page sent).
struct Call {
  std::string command;
  json args = json::object();
  /// Byte form: the raw request body. Absent for a call in JSON form.
  std::optional<Bytes> body;
  /// Byte form: the other arguments, as request headers with lower-case names.
  std::map<std::string, std::string> headers;
  std::string window;
};

struct Reply;

/// Receives the reply of one call, exactly once, on the main thread.
using Responder = std::function<void(Reply)>;

/// A command's answer: a JSON value, raw bytes, or an error value that rejects the call
/// (a `Problem` record, a text or a short key, as JSON); or, for a main-thread command that
/// waits on the user (printing), a start that is handed the responder and replies later.
struct Reply {
  enum class Kind { Json, Bytes, Error, Later };
  Kind kind = Kind::Json;
  json value;
  Bytes bytes;
  std::function<void(Responder)> later;

  static Reply of(json value) { return {Kind::Json, std::move(value), {}, {}}; }
  static Reply of_bytes(Bytes bytes) { return {Kind::Bytes, nullptr, std::move(bytes), {}}; }
  static Reply error(json value) { return {Kind::Error, std::move(value), {}, {}}; }
  static Reply deferred(std::function<void(Responder)> start) { return {Kind::Later, nullptr, {}, std::move(start)}; }
  bool is_error() const { return kind == Kind::Error; }
};

}  // namespace bridge
