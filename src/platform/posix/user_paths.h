// Where the POSIX platform keeps the current user's files.
//
// Settings: $VESK32_REGISTRY when set and not empty; else
//   $XDG_CONFIG_HOME/corvane/user.reg; else ~/.config/corvane/user.reg.
// Debug log (when no "DebugFile" is set): $XDG_STATE_HOME/corvane/vantorlog.txt;
//   else ~/.local/state/corvane/vantorlog.txt.
// XDG variables holding a relative path are ignored, as the XDG base directory
// rules require. The home directory is $HOME, else the user's entry in the password
// database. Without any of them there is no path (an empty text).
#pragma once

#include <string>

namespace vesk::platform::user_paths {

// The selections themselves, from the variables' values (null when unset).
std::string SelectSettingsPath(const char* registryVariable, const char* xdgConfigHome, const char* home);
std::string SelectLogPath(const char* xdgStateHome, const char* home);

// The same, from the process's environment.
std::string SettingsPath();
std::string LogPath();

}  // namespace vesk::platform::user_paths
