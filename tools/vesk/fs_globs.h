// Device paths as the file commands take them, several at once and with globs:
// "*" (any run of characters) and "?" (one character) in the last element of a path
// ("/LOGS/*.1", quoted so that the shell leaves it alone). The tool matches a glob
// against the listing of its directory, case-insensitively as the device compares
// names; files match as NAME.EXT and directories as NAME. A glob that matches
// nothing is a failure that names it; a path without a glob is taken as it stands.
#pragma once

#include <string>
#include <vector>

#include "fs_device.h"
#include "fs_paths.h"

namespace vesk::tool {

enum class EntryKind { File, Directory, Any };

bool HasGlob(const std::string& text);

// Whether `name` ("TEMP.1") matches `pattern` ("T*.?"), ignoring case.
bool GlobMatches(const std::string& pattern, const std::string& name);

// The paths the arguments name, in order, each glob replaced by what it matches (in
// listing order) among the entries of the kind asked for. Paths without a glob are
// parsed for that kind. Throws a usage failure for a path that cannot be parsed and
// a ToolFailure for a glob that matches nothing.
std::vector<FsPath> ExpandPaths(FsDevice& fs, const std::vector<std::string>& arguments, EntryKind kind);

// Parses the arguments without touching a device (globs refused): for the checks
// that come before a session.
void CheckPathSyntax(const std::vector<std::string>& arguments, EntryKind kind);

}  // namespace vesk::tool
