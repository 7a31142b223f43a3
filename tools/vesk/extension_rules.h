// The one table of what an extension means on a device's file system, shared by the
// path parser, the messages and the help of the file commands:
//
//   0 to 99     ordinary files                      every device with a file system
//   100         add files (append-only)             EPROM devices only (memory kinds 2, 3, 4)
//   101         one-page special file               memory kind 6 only
//   102         one-page special file               memory kind 10 only
//   103 to 126  not used: refused
//   127         marks a directory, which is named without an extension
//
// Each refusal says which rule and why.
#pragma once

#include <optional>
#include <string>

namespace vesk::tool {

// Why a path may not name a file of this extension at all (for the parser); empty
// when some device takes it.
std::string ExtensionRefusal(int extension);

// Why this device (by its memory kind) may not hold a new file of this extension;
// empty when it may.
std::string ExtensionRefusalOn(int extension, int memoryKind);

// The rules as lines for the help: "  0-99   ordinary files (every device)".
std::string ExtensionRulesText();

}  // namespace vesk::tool
