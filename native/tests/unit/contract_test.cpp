// The command and event names with their argument keys exist twice: in the host's command
// table and events module, and in the interface's `src/host/contract.ts`. This test reads the
// interface's file and holds the two equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/commands.h"
#include "bridge/events.h"

namespace {

std::string contract_text() {
  std::ifstream in(std::string(SCRIVELLE_SOURCE_DIR) + "/src/host/contract.ts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The text without its comments.
std::string without_comments(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

/// The body of `export interface <name> { … }`.
std::string interface_body(const std::string& text, const std::string& name) {
  std::size_t at = text.find("export interface " + name + " {");
  if (at == std::string::npos) return "";
  std::size_t open = text.find('{', at), depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return "";
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

/// The members of an object type's body, each with the keys of its own object type ("key?" for
/// an optional one); a member of another type has none.
std::map<std::string, std::set<std::string>> members(const std::string& body) {
  std::map<std::string, std::set<std::string>> out;
  std::string current;
  int depth = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '{' || c == '<' || c == '(' || c == '[') ++depth;
    if (c == '}' || c == '>' || c == ')' || c == ']') --depth;
    if (depth > 1 || !(is_name_char(c) || c == '\'')) continue;
    // A name at depth 0 (a member) or 1 (a key of the member's object type), followed by ":".
    std::size_t start = i;
    bool quoted = c == '\'';
    if (quoted) ++i;
    while (i < body.size() && is_name_char(body[i])) ++i;
    std::string name = body.substr(quoted ? start + 1 : start, i - (quoted ? start + 1 : start));
    if (quoted && i < body.size() && body[i] == '\'') ++i;
    bool optional = i < body.size() && body[i] == '?';
    if (optional) ++i;
    if (i >= body.size() || body[i] != ':' || (start > 0 && (is_name_char(body[start - 1]) || body[start - 1] == '.'))) {
      --i;
      continue;
    }
    if (depth == 0) {
      current = name;
      out[current];
    } else if (!current.empty() && body.find_last_of("{", start) != std::string::npos) {
      out[current].insert(name + (optional ? "?" : ""));
    }
  }
  return out;
}

TEST(Contract, CommandsAndTheirKeysAreTheSameOnBothSides) {
  std::string text = without_comments(contract_text());
  ASSERT_FALSE(text.empty()) << "src/host/contract.ts was not found";
  auto interface_commands = members(interface_body(text, "CommandArgs"));
  ASSERT_GT(interface_commands.size(), 10u);
  // Named in the interface's contract as called by its screenshot tool only, which this host
  // does not provide.
  for (const char* absent : {"shot_part", "shot_cursor"}) interface_commands.erase(absent);

  std::map<std::string, std::set<std::string>> host_commands;
  std::set<std::string> host_byte_commands;
  for (const auto& command : bridge::command_signatures()) {
    if (command.takes_bytes) host_byte_commands.insert(command.name);
    else host_commands[command.name] = std::set<std::string>(command.keys.begin(), command.keys.end());
  }
  EXPECT_EQ(host_commands, interface_commands);

  std::size_t at = text.find("export type ByteCommand =");
  ASSERT_NE(at, std::string::npos);
  std::string line = text.substr(at, text.find('\n', at) - at);
  std::set<std::string> interface_byte_commands;
  for (std::size_t q = line.find('\''); q != std::string::npos; q = line.find('\'', line.find('\'', q + 1) + 1))
    interface_byte_commands.insert(line.substr(q + 1, line.find('\'', q + 1) - q - 1));
  EXPECT_EQ(host_byte_commands, interface_byte_commands);
}

TEST(Contract, EventsAreTheSameOnBothSides) {
  auto interface_events = members(interface_body(without_comments(contract_text()), "EventPayloads"));
  // Listened for by the interface on one platform; named in the contract as never sent here.
  interface_events.erase("corners");
  std::set<std::string> interface_names, host_names(bridge::event::all.begin(), bridge::event::all.end());
  for (const auto& [name, keys] : interface_events) interface_names.insert(name);
  EXPECT_EQ(host_names, interface_names);
}

}  // namespace
