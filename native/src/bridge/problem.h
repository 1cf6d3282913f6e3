#pragma once
// The one record of an expected failure in the host, and the small result type that carries it:
// a value or the `Problem` that stopped it. File commands answer it to the interface as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace bridge {

/// What went wrong with a file command, tagged by `kind` when it crosses the bridge.
struct Problem {
  enum class Kind { Changed, NotText, Folder, NotEncodable, Io };

  Kind kind = Kind::Io;
  /// `notEncodable`: the first character the chosen encoding cannot hold, as UTF-8.
  std::string character;
  /// `io`: the system's error text, or one of the commands' fixed texts.
  std::string message;

  static Problem changed() { return {Kind::Changed, {}, {}}; }
  static Problem not_text() { return {Kind::NotText, {}, {}}; }
  static Problem folder() { return {Kind::Folder, {}, {}}; }
  static Problem not_encodable(std::string character) { return {Kind::NotEncodable, std::move(character), {}}; }
  static Problem io(std::string message) { return {Kind::Io, {}, std::move(message)}; }

  bool operator==(const Problem&) const = default;
};

/// An `io` problem whose message is the system's text for an `errno` value.
Problem io_problem(int error_number);

/// The record as the interface reads it: {"kind": ..., plus "character" or "message"}.
nlohmann::json to_json(const Problem& problem);
/// The same, in the form nlohmann::json finds by itself (`json j = problem;`).
void to_json(nlohmann::json& out, const Problem& problem);

/// A value or the `Problem` that stopped it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Problem& problem() const { return std::get<1>(state_); }

 private:
  std::variant<T, Problem> state_;
};

/// Success with nothing to answer, or a `Problem`.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Problem problem) : problem_(std::move(problem)) {}

  bool ok() const { return !problem_; }
  explicit operator bool() const { return ok(); }
  const Problem& problem() const { return *problem_; }

 private:
  std::optional<Problem> problem_;
};

}  // namespace bridge
