// The debug log file on Windows: "c:\vantorlog.txt" unless the settings name
// another, opened for appending and shared with other processes (readers and
// other writers alike), so that a running application's log can be watched.
// Binary mode: the file holds the log lines byte for byte as they are formatted,
// each ending in "\n" as on every platform, with no "\r" added by the runtime.
#include <share.h>

#include <cstdio>

#include "platform/platform.h"

namespace vesk::platform {

const char* DefaultLogPath() { return "c:\\vantorlog.txt"; }

std::FILE* OpenLogForAppend(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  return _fsopen(path, "ab", _SH_DENYNO);
}

}  // namespace vesk::platform
