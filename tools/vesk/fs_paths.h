// Paths on a device's file system as users write them: "/DIR/NAME.EXT". Names have
// one to four characters of A-Z, a-z, 0-9 and space !#$%&'-@^_`{}~ (stored upper case,
// padded with spaces); the extension is a decimal number that the extension rules
// allow (extension_rules.h); a directory is named without an extension, at most 10
// levels deep. "/" is the root.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::tool {

using FsName = std::array<std::uint8_t, 4>;

struct FsPath {
  std::vector<FsName> directories;   // from the root
  std::optional<FsName> leafName;    // the last element, when there is one
  std::optional<int> leafExtension;  // its extension (none: a directory)
  std::string text;                  // as the device stores it: "/LOGS/TEMP.1"
};

// A character of the name alphabet (A-Z, a-z, 0-9, space and !#$%&'-@^_`{}~).
bool IsNameCharacter(char c);

// Parses a path; throws a usage failure that says what is wrong with it.
FsPath ParseFsPath(const std::string& text);

// The leaf must be a file (with an extension) or a directory (without one).
FsPath ParseFilePath(const std::string& text);
FsPath ParseDirectoryPath(const std::string& text);

// "NAME.EXT" or "NAME" (trailing spaces dropped); "/A/B" for directories.
std::string NameText(const std::uint8_t* name);
std::string EntryText(const std::uint8_t* name, int extension);
std::string JoinPath(const std::vector<FsName>& directories);

}  // namespace vesk::tool
