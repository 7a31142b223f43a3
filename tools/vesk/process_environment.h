// The little the tool needs from the operating system beyond the standard library:
// its own environment and where its executable lives. Everything that differs
// between Windows and POSIX in the tool is in process_environment.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk::tool {

// The variable's value, or nothing when it is not set.
std::optional<std::string> GetEnvironment(const char* name);

// Sets the variable for this process (and the libraries it has loaded); false when
// the environment could not be changed.
bool SetEnvironment(const char* name, const std::string& value);

// The folder that holds the running executable, or nothing when it cannot be found.
std::optional<std::filesystem::path> ExecutableFolder();

// An entry of a library that this process has loaded already (by the name or path
// it was loaded under); null when that library is not loaded or lacks the entry.
// Never loads anything.
void* LoadedLibraryEntry(const std::string& library, const char* entry);

// Windows: a string value of the current user's settings key; nothing elsewhere
// or when the value is missing.
std::optional<std::string> RegistrySettingText(const char* name);

}  // namespace vesk::tool
