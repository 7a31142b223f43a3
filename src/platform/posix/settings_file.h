// The settings file of the POSIX platform (see user_paths.h for where it lives and
// registry_file.h for its format).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/registry_file.h"

namespace vesk::platform::settings_file {

// The key below HKEY_CURRENT_USER that holds the library's settings.
inline constexpr std::string_view kKeyPath = "Software\\Corvane\\Vantor Drivers";

// The whole file, read once; nothing when it is missing, not a regular file, or
// larger than registry_file::kMaximumFileSize.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The values of the library's key in the file at `path`; nothing when the key
// cannot be opened.
std::optional<registry_file::KeyValues> ReadKey(const std::string& path);

}  // namespace vesk::platform::settings_file
