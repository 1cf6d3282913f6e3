#include "bridge/problem.h"

#include <cstring>

namespace bridge {

Problem io_problem(int error_number) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that may or may not be the buffer; the XSI one an int.
  auto text = [&](auto result) -> std::string {
    if constexpr (std::is_same_v<decltype(result), char*>)
      return result;
    else
      return result == 0 ? buffer : "Unknown error " + std::to_string(error_number);
  };
  return Problem::io(text(strerror_r(error_number, buffer, sizeof buffer)));
}

nlohmann::json to_json(const Problem& problem) {
  switch (problem.kind) {
    case Problem::Kind::Changed: return {{"kind", "changed"}};
    case Problem::Kind::NotText: return {{"kind", "notText"}};
    case Problem::Kind::Folder: return {{"kind", "folder"}};
    case Problem::Kind::NotEncodable: return {{"kind", "notEncodable"}, {"character", problem.character}};
    case Problem::Kind::Io: break;
  }
  return {{"kind", "io"}, {"message", problem.message}};
}

void to_json(nlohmann::json& out, const Problem& problem) { out = to_json(problem); }

}  // namespace bridge
