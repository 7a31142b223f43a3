/*
 * Builds the settings and log paths from environment variables, with the home directory as the
 * last resort. The Select functions work only on the values passed in; SettingsPath and LogPath
 * read the environment and look up the home directory only when no variable decides the path.
 */
#include "platform/posix/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vesk::platform::user_paths {
namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }
bool IsAbsolute(const char* value) { return IsSet(value) && value[0] == '/'; }

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); IsSet(home)) return home;
  long room = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, so 16384 bytes are used then.
  std::vector<char> buffer(room > 0 ? static_cast<std::size_t>(room) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry still gives 0, with `found` left null, so both are checked. The name
  // pw_dir points into `buffer`, and the returned string copies it before the buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsSet(found->pw_dir))
    return found->pw_dir;
  return {};
}

// `base`/corvane/`file` when the XDG directory is usable, else `home`/`fallback`/corvane/`file`.
std::string Select(const char* xdgDirectory, const char* home, const char* fallback, const char* file) {
  // With a relative "cfg" and home /home/u, the settings path becomes
  // /home/u/.config/corvane/user.reg.
  if (IsAbsolute(xdgDirectory)) return std::string(xdgDirectory) + "/corvane/" + file;
  if (IsSet(home)) return std::string(home) + "/" + fallback + "/corvane/" + file;
  return {};
}

}  // namespace

std::string SelectSettingsPath(const char* registryVariable, const char* xdgConfigHome, const char* home) {
  if (IsSet(registryVariable)) return registryVariable;
  return Select(xdgConfigHome, home, ".config", "user.reg");
}

std::string SelectLogPath(const char* xdgStateHome, const char* home) {
  return Select(xdgStateHome, home, ".local/state", "vantorlog.txt");
}

std::string SettingsPath() {
  const char* registry = std::getenv("VESK32_REGISTRY");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Home can be null here because one of the other two is sure to be chosen.
  if (IsSet(registry) || IsAbsolute(xdg)) return SelectSettingsPath(registry, xdg, nullptr);
  const std::string home = HomeDirectory();
  return SelectSettingsPath(nullptr, nullptr, home.c_str());
}

std::string LogPath() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (IsAbsolute(xdg)) return SelectLogPath(xdg, nullptr);
  const std::string home = HomeDirectory();
  return SelectLogPath(nullptr, home.c_str());
}

}  // namespace vesk::platform::user_paths
