// Where the current user's files live: the one answer shared by the library, the
// vesk tool and the simulated bus, so that what the tool tells the user is where
// the library and the simulator really look.
//
// Settings (POSIX): $VESK32_REGISTRY when set and not empty; else
//   $XDG_CONFIG_HOME/corvane/user.reg; else ~/.config/corvane/user.reg.
//   (Windows keeps its settings in the registry: there is no settings path.)
// State folder: POSIX $XDG_STATE_HOME, else ~/.local/state; Windows
//   %LOCALAPPDATA%, else %APPDATA%.
// Debug log (POSIX, when no "DebugFile" is set): <state folder>/corvane/vantorlog.txt.
//
// XDG variables holding a relative path are ignored, as the XDG base directory
// rules require. The home directory is $HOME, else the user's entry in the password
// database. Without any of them there is no path (an empty text).
#pragma once

#include <string>

namespace vesk::platform::user_paths {

// The selections themselves, from the variables' values (null when unset).
std::string SelectSettingsPath(const char* registryVariable, const char* xdgConfigHome, const char* home);
std::string SelectStateFolder(const char* xdgStateHome, const char* home);
std::string SelectLogPath(const char* xdgStateHome, const char* home);

// The same, from the process's environment.
std::string SettingsPath();
std::string StateFolder();
std::string LogPath();

}  // namespace vesk::platform::user_paths
