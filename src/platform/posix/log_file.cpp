// The debug log file on POSIX.
//
// The default log is per user (see user_paths.h), never a fixed name in a shared
// folder. Its folder is created (mode 0700, with any missing parents) when the
// default log is opened; a log path taken from the settings is used as it is.
//
// Opening: O_WRONLY|O_APPEND|O_CREAT|O_CLOEXEC with mode 0600, so that a new log is
// readable by its user alone and every line lands at the end even when several
// processes write. The default log adds O_NOFOLLOW: a symbolic link placed at its
// name (by someone who wants the library to append to a file of their choice) is
// refused rather than followed. A "DebugFile" the user configured is the user's own
// choice and may be a link. The log is opened at load time, in every process that
// loads the library, so the open must never wait: it is made with O_NONBLOCK (a
// FIFO without a reader then fails at once instead of holding the process), and
// the descriptor is kept only when it is a regular file or a character device that
// the user named (a terminal, /dev/null); a FIFO, socket or folder is refused.
// Non-blocking mode is then cleared so that a line written to a busy terminal is
// not dropped. The descriptor becomes a stream with fdopen("a").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/common/user_paths.h"

namespace vesk::platform {
namespace {

// The library keeps log paths in 256 bytes: a longer default is not used.
constexpr std::size_t kLongestLogPath = 255;

std::string DefaultPathText() {
  std::string path = user_paths::LogPath();
  if (path.size() > kLongestLogPath) path.clear();
  return path;
}

void CreateFoldersOf(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

bool IsDefaultLogPath(const char* path) noexcept {
  try {
    return DefaultPathText() == path;
  } catch (...) {
    return false;
  }
}

bool IsUsableLog(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode)) return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

const char* DefaultLogPath() {
  // Recomputed on each call (the environment may change between attaches); the
  // text lives until the next call. Called at attach only. Out of memory gives no
  // default log rather than an exception in the library's start-up.
  static std::string path;
  try {
    path = DefaultPathText();
  } catch (...) {
    path.clear();
  }
  return path.c_str();
}

std::FILE* OpenLogForAppend(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  const bool defaultPath = IsDefaultLogPath(path);
  const int flags =
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (defaultPath ? O_NOFOLLOW : 0);
  int fd = open(path, flags, 0600);
  if (fd < 0 && errno == ENOENT && defaultPath) {
    CreateFoldersOf(path);
    fd = open(path, flags, 0600);
  }
  if (fd < 0) return nullptr;
  if (!IsUsableLog(fd)) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "a");
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace vesk::platform
