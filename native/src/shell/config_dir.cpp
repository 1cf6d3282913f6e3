#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "shell/shell.h"

namespace shell {

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  // Without HOME the password database names the user's home; a shared folder such as /tmp
  // would let another user read or plant the settings and the instance lock.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::filesystem::path config_dir_for(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / identifier;
  return home_folder() / ".config" / identifier;
}

}  // namespace shell
