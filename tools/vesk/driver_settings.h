// Where the library finds its driver settings, and what the tool does on a machine
// that has none or whose settings are broken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk::tool {

// Call before the first session start or driver load. Runs its check once per
// process.
//  - POSIX: the settings file (the one path the library itself reads, see
//    platform/common/user_paths.h) is examined as the library reads it. A file
//    that exists but cannot be read or parsed throws ToolFailure with
//    "FILE:LINE: what is wrong": the tool never falls back to the simulated bus
//    then, since the user's real settings would be ignored without a word. A file
//    named by VESK32_REGISTRY that does not exist throws as well. Only when there
//    is no settings file at all does the tool point the library at the default
//    settings shipped with it (share/vesk32/default-settings.reg beside the
//    executable's folder), which name the simulated bus as port type 0, and keep
//    a note for ShowSettingsNote.
//  - Windows: when the settings key cannot be opened, keeps a note on how to name
//    the simulated bus in the registry.
void PrepareDriverSettings();

// Prepares the settings and prints the note kept above, once, on stderr (not with
// --quiet). Only the commands about the machine's setup (devices, config) show it:
// every other command would repeat it on every run.
void ShowSettingsNote();

#ifndef _WIN32
// The default settings installed with the tool (share/vesk32/default-settings.reg
// beside its bin/ folder); nothing when the tool's folder cannot be found.
std::optional<std::filesystem::path> InstalledDefaultSettings();
#endif

// Where the driver settings are kept on this platform, for messages.
std::string SettingsLocation();

// A string value of the settings as the library reads it ("TYPE0",
// "DefaultPortNum"); nothing when the settings do not hold it as a string.
std::optional<std::string> SettingText(const std::string& name);

}  // namespace vesk::tool
