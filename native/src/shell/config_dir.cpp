#include <cstdlib>

#include "shell/shell.h"

namespace shell {

std::filesystem::path config_dir_for(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / identifier;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".config" / identifier;
}

}  // namespace shell
