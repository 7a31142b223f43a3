// vesk config --init: the user's settings file made from the settings installed
// with the package (share/vesk32/default-settings.reg: port type 0 on the simulated
// bus), so that every application of the user, not vesk alone, finds a driver.
#pragma once

namespace vesk::tool {

// POSIX: writes the installed default settings to the settings file the library
// reads (VESK32_REGISTRY, else $XDG_CONFIG_HOME/corvane/user.reg), creating its
// folder, and prints where. Never overwrites: a file (or link) already at the path
// is refused with a ToolFailure, and so is a missing default settings file.
// Windows: refuses with how to import the zip's vesk32-settings.reg instead.
void InitUserSettings();

}  // namespace vesk::tool
