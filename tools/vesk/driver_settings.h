// Where the library finds its driver settings, and what the tool does on a machine
// that has none.
#pragma once

#include <string>

namespace vesk::tool {

// Call before the first session start or driver load. When the user has no driver
// settings at all (the settings key cannot be opened):
//  - POSIX, with VESK32_REGISTRY not set: points the library at the default
//    settings file shipped with the tool (share/vesk32/default-settings.reg beside
//    the executable's folder), which names the simulated bus as port type 0, and
//    prints one note line on stderr;
//  - Windows: prints a note on how to name the simulated bus in the registry.
// Runs its check once per process.
void PrepareDriverSettings();

// Where the driver settings are kept on this platform, for messages.
std::string SettingsLocation();

}  // namespace vesk::tool
