// The debug log file on Windows: "c:\vantorlog.txt" unless the settings name
// another, opened for appending and shared with other processes (readers and
// other writers alike), so that a running application's log can be watched.
// Binary mode: the file holds the log lines byte for byte as they are formatted,
// each ending in "\n" as on every platform, with no "\r" added by the runtime.
// The log is opened at load time in every process that loads the library: a name
// that opens a pipe or anything but a disk file or a character device (the
// console, NUL) is not kept.
#include <windows.h>
#include <io.h>
#include <share.h>

#include <cstdio>

#include "platform/platform.h"

namespace vesk::platform {

const char* DefaultLogPath() { return "c:\\vantorlog.txt"; }

std::FILE* OpenLogForAppend(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::FILE* stream = _fsopen(path, "ab", _SH_DENYNO);
  if (stream == nullptr) return nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  const DWORD type = handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace vesk::platform
