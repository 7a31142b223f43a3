// Files on POSIX. Reads open with O_NONBLOCK, so that a FIFO or a device named as
// a file cannot hold the process in open(); the type is then checked on the open
// descriptor (fstat), so that the file cannot be swapped between the check and the
// read.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "platform/common/file_access.h"
#include "platform/common/read_outcome.h"
#include "platform/common/temporary_files.h"

namespace vesk::platform::files {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileStamp StampFrom(const struct stat& status) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.identity = (static_cast<std::uint64_t>(status.st_dev) << 32) ^ static_cast<std::uint64_t>(status.st_ino);
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.changed = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                  static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

// A name no other writer uses: the process id, a counter of this process and a
// random part, so that neither a second process nor a second thread nor a file
// planted in advance can share it (and O_EXCL refuses it if one does).
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return FolderOf(path) + "/" +
         detail::TemporaryName(NameOf(path), detail::ThisProcessId(), salt, counter.fetch_add(1));
}

// The permissions a replacement of `path` gets: those of the file it replaces, so
// that a private file stays private; 0644 (less the umask) for a new file.
struct Permissions {
  bool keep = false;
  mode_t mode = 0644;
};

Permissions PermissionsOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return {true, static_cast<mode_t>(status.st_mode & 0777)};
}

}  // namespace

namespace detail {

std::uint32_t ThisProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessRunning(std::uint32_t processId) {
  if (processId == 0 || processId > static_cast<std::uint32_t>(INT32_MAX)) return false;
  // Signal 0 only asks: EPERM is a process of another user, which runs.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

}  // namespace detail

std::string FollowLinks(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  std::string current = path;
  for (int followed = 0; followed < kMostLinks; ++followed) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return current;  // gone meanwhile
    target.resize(static_cast<std::size_t>(length));
    const bool fromHere = target.front() == '/' || current.find('/') == std::string::npos;
    current = fromHere ? target : FolderOf(current) + "/" + target;
  }
  return path;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::string target = FollowLinks(path);
  return detail::RemoveTemporariesOfEndedWriters(FolderOf(target), NameOf(target));
}

ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  ReadOutcome outcome;
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    outcome.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    outcome.problem = errno == ENOENT ? "does not exist" : "cannot be opened: " + ErrorText(errno);
    if (errno == ENXIO) {  // a FIFO or socket that open() itself refuses
      outcome.status = ReadStatus::NotRegular;
      outcome.problem = "is not a regular file";
    }
    return outcome;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    outcome.problem = "cannot be examined: " + ErrorText(errno);
  } else if (!S_ISREG(status.st_mode)) {
    outcome.status = ReadStatus::NotRegular;
    outcome.problem = KindOf(status.st_mode);
  } else if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    outcome.status = ReadStatus::TooLarge;
    outcome.problem = "is larger than the " + std::to_string(maxBytes) + " bytes allowed";
  } else {
    // Room for one byte more than the file holds: a file that grows while it is
    // read is refused rather than read in part.
    std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t used = 0;
    int failure = 0;
    while (used < content.size()) {
      const ssize_t got = ::read(fd, content.data() + used, content.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failure = errno;
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
    }
    detail::SettleRead(outcome, std::move(content), used, failure != 0 ? ErrorText(failure) : std::string());
    outcome.stamp = StampFrom(status);
  }
  ::close(fd);
  return outcome;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string* problem, FileStamp* written) {
  // Through a link: its target is replaced, from a temporary file in the target's
  // folder (a rename does not cross file systems, and the link stays a link).
  const std::string target = FollowLinks(path);
  const std::string shown = target == path ? path : path + " (a link to " + target + ")";
  const std::string temporary = TemporaryNameFor(target);
  const Permissions permissions = PermissionsOf(target);
  // A file that replaces a private one is private from its first byte on.
  const int fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              permissions.keep ? 0600 : permissions.mode);
  if (fd < 0) {
    *problem = shown + " cannot be written: no temporary file can be made in " + FolderOf(target) + " (" +
               ErrorText(errno) + ")";
    return false;
  }
  if (permissions.keep && ::fchmod(fd, permissions.mode) != 0) {
    *problem = shown + " cannot be written: its permissions cannot be kept (" + ErrorText(errno) +
               "; the file keeps its old contents)";
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    *problem = shown + " cannot be written: " + ErrorText(errno) + " (the file keeps its old contents)";
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  struct stat status {};
  const FileStamp stamp = ::fstat(fd, &status) == 0 ? StampFrom(status) : FileStamp{};
  if (::close(fd) != 0) {
    *problem = shown + " cannot be written: " + ErrorText(errno) + " (the file keeps its old contents)";
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    *problem = shown + " cannot be replaced: " + ErrorText(errno) + " (the file keeps its old contents)";
    ::unlink(temporary.c_str());
    return false;
  }
  if (written != nullptr) *written = stamp;
  // The rename itself is on disk once the folder is flushed (best effort: some file
  // systems refuse to flush a folder, and the data are already safe then).
  const int folder = OpenRetrying(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

FileStamp StampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return StampFrom(status);
}

bool FileLock::Acquire(const std::string& lockPath, std::uint32_t waitMilliseconds, std::string* problem) {
  Release();
  const int fd = OpenRetrying(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    *problem = "the lock file " + lockPath + " cannot be opened: " + ErrorText(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *problem = "the lock file " + lockPath + " is not a regular file";
    ::close(fd);
    return false;
  }
  constexpr std::uint32_t kPollMilliseconds = 2;
  for (std::uint32_t waited = 0;; waited += kPollMilliseconds) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *problem = "the lock file " + lockPath + " cannot be locked: " + ErrorText(errno);
      break;
    }
    if (waited >= waitMilliseconds) {
      *problem = "another process has held " + lockPath + " for " + std::to_string(waitMilliseconds / 1000) +
                 " s: the file is in use";
      break;
    }
    ::usleep(kPollMilliseconds * 1000);
  }
  ::close(fd);
  return false;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));  // closing the descriptor drops the lock
  handle_ = kNone;
}

}  // namespace vesk::platform::files
