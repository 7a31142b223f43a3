// The process id and the standard error stream on Windows.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace vesk::platform {

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

// Through the C runtime's stream, so that a redirection of descriptor 2 by the
// application is honoured; one call for the whole text, flushed at once.
void WriteStandardError(const char* text) {
  if (text == nullptr) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace vesk::platform
