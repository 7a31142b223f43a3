// What the mount says while it serves: failures of the device or the library, with
// the library's result, and what became of open files at the end. In the
// foreground the lines go to standard error; once the mount runs in the background
// (its standard streams closed) they go to the system log, as "vesk-mount".
#pragma once

#include <string>

namespace vesk::tool::mount {

// From now on, lines go to the system log.
void LogToSystemLog();

// One line, "vesk mount: <text>".
void Log(const std::string& text);

}  // namespace vesk::tool::mount
