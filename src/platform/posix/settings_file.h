// The settings file of the POSIX platform (see common/user_paths.h for where it
// lives and registry_file.h for its format). The library reads it whole or not at
// all; the same reading, with the reason of a refusal, tells the vesk tool what is
// wrong with the file, so that the two can never disagree.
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

// What reading the file at `path` gives, with the reason when it gives nothing.
struct Verdict {
  enum class State {
    Usable,   // the key opens
    Missing,  // there is no file at all: the key is simply not there
    Refused,  // the file exists but cannot be read or parsed
  };
  State state = State::Missing;
  // For Refused: "PATH:LINE: what is wrong" (or "PATH: what is wrong" when the
  // fault is not on one line).
  std::string problem;
};
Verdict Examine(const std::string& path);

}  // namespace vesk::platform::settings_file
