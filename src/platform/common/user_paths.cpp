/*
 * Builds the user's settings, state and log paths in two layers: the Select functions choose among
 * values passed to them, and on POSIX the functions without parameters fetch those values from the
 * environment first. An empty folder stays empty when a file name is to be added, so a missing
 * folder never turns into a path at the root. The home directory is looked up only when no
 * variable of higher priority has settled the answer.
 */
#include "platform/common/user_paths.h"

#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace vesk::platform::user_paths {
namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }
bool IsAbsolute(const char* value) { return IsSet(value) && value[0] == '/'; }

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); IsSet(home)) return home;
#ifndef _WIN32
  long room = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size. The strings of `entry` lie in
  // this buffer, so it must outlive them.
  std::vector<char> buffer(room > 0 ? static_cast<std::size_t>(room) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with a null `found`, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsSet(found->pw_dir))
    return found->pw_dir;
#endif
  return {};
}

// `xdgDirectory` when it is usable, else `home`/`fallback`.
std::string Select(const char* xdgDirectory, const char* home, const char* fallback) {
  if (IsAbsolute(xdgDirectory)) return xdgDirectory;
  if (IsSet(home)) return std::string(home) + "/" + fallback;
  return {};
}

std::string Below(const std::string& folder, const char* rest) { return folder.empty() ? folder : folder + rest; }

}  // namespace

std::string SelectSettingsPath(const char* registryVariable, const char* xdgConfigHome, const char* home) {
  if (IsSet(registryVariable)) return registryVariable;
  return Below(Select(xdgConfigHome, home, ".config"), "/corvane/user.reg");
}

std::string SelectStateFolder(const char* xdgStateHome, const char* home) {
  return Select(xdgStateHome, home, ".local/state");
}

std::string SelectLogPath(const char* xdgStateHome, const char* home) {
  return Below(SelectStateFolder(xdgStateHome, home), "/corvane/vantorlog.txt");
}

std::string SettingsPath() {
  const char* registry = std::getenv("VESK32_REGISTRY");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Null is enough for the home here, because one of the first two values is certain to be chosen.
  if (IsSet(registry) || IsAbsolute(xdg)) return SelectSettingsPath(registry, xdg, nullptr);
  const std::string home = HomeDirectory();
  return SelectSettingsPath(nullptr, nullptr, home.c_str());
}

std::string StateFolder() {
#ifdef _WIN32
  if (const char* local = std::getenv("LOCALAPPDATA"); IsSet(local)) return local;
  if (const char* roaming = std::getenv("APPDATA"); IsSet(roaming)) return roaming;
  return {};
#else
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (IsAbsolute(xdg)) return SelectStateFolder(xdg, nullptr);
  const std::string home = HomeDirectory();
  return SelectStateFolder(nullptr, home.c_str());
#endif
}

std::string LogPath() { return Below(StateFolder(), "/corvane/vantorlog.txt"); }

}  // namespace vesk::platform::user_paths
