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

}  // namespace vesk::tool
