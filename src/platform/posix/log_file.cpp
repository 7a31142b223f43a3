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
// choice and may be a link. The descriptor then becomes a stream with fdopen("a").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/user_paths.h"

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

}  // namespace

const char* DefaultLogPath() {
  // Recomputed on each call (the environment may change between attaches); the
  // text lives until the next call. Called at attach only.
  static std::string path;
  path = DefaultPathText();
  return path.c_str();
}

std::FILE* OpenLogForAppend(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  const bool defaultPath = DefaultPathText() == path;
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (defaultPath ? O_NOFOLLOW : 0);
  int fd = open(path, flags, 0600);
  if (fd < 0 && errno == ENOENT && defaultPath) {
    CreateFoldersOf(path);
    fd = open(path, flags, 0600);
  }
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "a");
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace vesk::platform
