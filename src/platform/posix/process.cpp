// The process id and the standard error stream on POSIX.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace vesk::platform {

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

// Straight to descriptor 2, one write for the whole text (a message of another
// thread or process cannot land in its middle); only an interrupted or partial
// write is continued.
void WriteStandardError(const char* text) {
  if (text == nullptr) return;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace vesk::platform
