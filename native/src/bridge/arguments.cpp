/*
 * Turns the JSON arguments of a command into typed values. parse_arguments limits the nesting
 * before it parses, find picks the value of a key, and convert checks and converts it. A converter
 * throws Mismatch with a bare reason, to which enclosing fields and list items add their place.
 * take_required and take_optional, which know the command and the key, pass that reason to fail,
 * which throws the ArgumentError.
 */
#include "bridge/arguments.h"

#include <algorithm>
#include <limits>

#include "lib/app_context.h"

namespace bridge::arguments {

namespace {

/// What a value was, for a reason text: numbers as written, other values by their kind, so that
/// a long text sent by mistake never ends up in the message.
std::string described(const json& value) {
  if (value.is_number()) return value.dump();
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_string()) return "a string";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "bytes";
}

// Never returns, so callers use it as a guard, and whole_number can end on it without a return
// value.
[[noreturn]] void mismatch(std::string_view expected, const json& value) {
  throw Mismatch{"expected " + std::string(expected) + ", got " + described(value)};
}

/// A whole number from 0 to `max`; 1.5 and negative numbers are refused.
std::uint64_t whole_number(const json& value, std::uint64_t max, std::string_view expected) {
  // The stored type decides, not the value: the parser keeps 2.0 and 1e2 as floating point, so
  // they are refused just as 1.5 is. A whole number too large for 64 bits also becomes floating
  // point and ends in the mismatch.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    auto number = static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (number <= max) return number;
  }
  mismatch(expected, value);
}

double number_of(const json& value) {
  if (!value.is_number()) mismatch("a number", value);
  return value.get<double>();
}

/// A field of a record: required, and converted like an argument.
template <typename T>
T field(const json& record, const char* name) {
  auto found = record.find(name);
  // Only an absent field is reported here; one that is null goes on to convert, which refuses it
  // by type.
  if (found == record.end()) throw Mismatch{"the record has no field \"" + std::string(name) + "\""};
  try {
    return convert<T>(*found);
  } catch (const Mismatch& inner) {
    // Each level puts its place in front of the inner reason. A null "x" in the third mark of a
    // list ends up as: item 2: field "x": expected a number, got null.
    throw Mismatch{"field \"" + std::string(name) + "\": " + inner.reason};
  }
}

// The items of a list, read no further than `most` of them.
template <typename T>
std::vector<T> list_of(const json& value, std::string_view expected,
                       std::size_t most = std::numeric_limits<std::size_t>::max()) {
  if (!value.is_array()) mismatch(expected, value);
  std::vector<T> items;
  // Items past the limit are neither converted nor checked, so a malformed one there does not fail
  // the call.
  std::size_t count = std::min(value.size(), most);
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      items.push_back(convert<T>(value[i]));
    } catch (const Mismatch& inner) {
      throw Mismatch{"item " + std::to_string(i) + ": " + inner.reason};
    }
  }
  return items;
}

template <std::size_t N>
std::array<double, N> fixed_numbers(const json& value) {
  std::string expected = "a list of " + std::to_string(N) + " numbers";
  if (!value.is_array() || value.size() != N) mismatch(expected, value);
  std::array<double, N> numbers{};
  for (std::size_t i = 0; i < N; ++i) {
    // One bad item is reported as a mismatch of the whole list, without its index, unlike in
    // list_of.
    if (!value[i].is_number()) mismatch(expected, value);
    numbers[i] = value[i].get<double>();
  }
  return numbers;
}

}  // namespace

template <>
std::string convert(const json& value) {
  if (!value.is_string()) mismatch("a string", value);
  return value.get<std::string>();
}

template <>
bool convert(const json& value) {
  if (!value.is_boolean()) mismatch("a boolean", value);
  return value.get<bool>();
}

template <>
std::uint8_t convert(const json& value) {
  // The range is checked before the cast, so 256 is refused instead of wrapping to 0.
  return static_cast<std::uint8_t>(whole_number(value, 255, "a whole number from 0 to 255"));
}

template <>
std::uint16_t convert(const json& value) {
  return static_cast<std::uint16_t>(whole_number(value, 65535, "a whole number from 0 to 65535"));
}

template <>
std::uint64_t convert(const json& value) {
  return whole_number(value, std::numeric_limits<std::uint64_t>::max(), "a whole number of at least 0");
}

template <>
double convert(const json& value) {
  return number_of(value);
}

template <>
std::vector<std::string> convert(const json& value) {
  return list_of<std::string>(value, "a list of strings");
}

template <>
json convert(const json& value) {
  return value;
}

template <>
Frame convert(const json& value) {
  if (!value.is_object()) mismatch("a frame", value);
  // Braces evaluate their items from left to right, so with several bad fields the first in this
  // order is the one reported. Fields not named here are ignored.
  return {field<double>(value, "x"), field<double>(value, "y"), field<double>(value, "width"),
          field<double>(value, "height")};
}

template <>
Recent convert(const json& value) {
  // An entry may also come as the pair [path, name].
  if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string())
    return {value[0].get<std::string>(), value[1].get<std::string>()};
  // Lists of any other shape than a pair of strings end here too, and are reported as "a list".
  if (!value.is_object()) mismatch("a recent-file entry", value);
  return {field<std::string>(value, "path"), field<std::string>(value, "name")};
}

template <>
std::vector<Recent> convert(const json& value) {
  // A longer list is a page's mistake; only the entries the list keeps are read.
  return list_of<Recent>(value, "a list of recent-file entries", most_recent_files);
}

template <>
Mark convert(const json& value) {
  if (!value.is_object()) mismatch("a mark", value);
  return {field<double>(value, "x"), field<double>(value, "y"), field<double>(value, "number"),
          field<double>(value, "radius")};
}

template <>
std::vector<Mark> convert(const json& value) {
  return list_of<Mark>(value, "a list of marks");
}

template <>
std::array<double, 3> convert(const json& value) {
  return fixed_numbers<3>(value);
}

template <>
std::array<double, 4> convert(const json& value) {
  return fixed_numbers<4>(value);
}

template <>
ShortcutMap convert(const json& value) {
  if (!value.is_object()) mismatch("a map of strings or nulls", value);
  ShortcutMap map;
  // A null is kept as an entry without a text, which tells "remove this accelerator" apart from an
  // id that is not mentioned.
  for (const auto& [key, item] : value.items()) {
    if (item.is_null())
      map.emplace(key, std::nullopt);
    else if (item.is_string())
      map.emplace(key, item.get<std::string>());
    else
      throw Mismatch{"entry \"" + key + "\": expected a string or null, got " + described(item)};
  }
  return map;
}

namespace {

/// Whether arrays and objects in a JSON text nest at most `limit` deep: one linear scan that
/// skips strings, so it never recurses and never builds a value.
bool nests_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that an escaped quote does not end the string and brackets
      // after it are not counted as nesting.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[" passes and the third "[" raises the depth to 3 and stops the scan.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

json parse_arguments(std::string_view command, std::string_view text) {
  if (text.empty()) return json::object();
  if (!nests_within(text, max_argument_depth))
    throw ArgumentError("command " + std::string(command) + ": the arguments nest deeper than " +
                        std::to_string(max_argument_depth) + " levels");
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into an error that names the command.
  json args = json::parse(text, nullptr, false);
  if (args.is_discarded()) throw ArgumentError("command " + std::string(command) + ": the arguments are not a JSON object");
  if (args.is_null()) return json::object();
  // Other valid JSON, such as a list, passes here and is refused by find once a key is asked for.
  return args;
}

// The pointer leads into the call's own arguments and is valid only as long as they are. A key
// whose value is null gives a pointer to that null, not nullptr, which is how take_required can
// still accept null for a plain JSON argument.
const json* find(const Call& call, std::string_view key) {
  if (call.body) fail(call, key, "a value was expected for the key, but the call carried bytes");
  if (call.args.is_null()) return nullptr;
  if (!call.args.is_object()) fail(call, key, "the arguments are not a JSON object");
  auto found = call.args.find(key);
  return found == call.args.end() ? nullptr : &*found;
}

// Code after a call to this relies on it not returning: find goes on to use the arguments as an
// object.
void fail(const Call& call, std::string_view key, std::string_view reason) {
  throw ArgumentError("invalid argument \"" + std::string(key) + "\" of command " + call.command + ": " +
                      std::string(reason));
}

// Checks the label's form before handing it out, so a command body that takes this argument runs
// only for document windows; CallingView passes on any label.
std::string CallingWindow::take(const Call& call) const {
  if (!lib::is_document_label(call.window))
    throw ArgumentError("command " + call.command + " was called from \"" + call.window +
                        "\", which is not a document window");
  return call.window;
}

}  // namespace bridge::arguments
