// Whole trees between a local folder and a device's file system: vesk put -r LOCAL
// /DIR and vesk get -r /DIR LOCAL. The folder's content goes into the directory (and
// back), each made when it is missing.
//
// Names map one to one: a local file NAME.EXT is the device file NAME.EXT, where
// NAME has 1 to 4 characters of the name alphabet (A-Z, 0-9, space and
// !#$%&'-@^_`{}~; lower case is stored upper case) and EXT an extension that the
// device takes (extension_rules.h); a local folder NAME is the directory NAME. put -r
// checks the whole tree first and refuses it, naming every local name that does not
// map (or that maps to the same device name as another), before it writes anything.
// Symbolic links are followed; a link that leads back into the tree (a loop) is
// refused, as is anything that is not a regular file or a folder, and a tree deeper
// than the device's 10 levels of directories.
//
// The copy is one session, and on EPROM one program job. When the device fills up
// (or a write fails) part way, what was copied stays, the rest is named, and the exit
// status is 1.
#pragma once

#include <string>
#include <vector>

#include "command_options.h"

namespace vesk::tool {

void PutTree(const DeviceOptions& device, const std::string& localFolder, const std::string& devicePath, bool force);
void GetTree(const DeviceOptions& device, const std::vector<std::string>& devicePaths, const std::string& localFolder,
             bool keepGoing);

// The name rule and the replacing rule, for the help of put and get.
std::string PutFooterText();
std::string GetFooterText();

}  // namespace vesk::tool
