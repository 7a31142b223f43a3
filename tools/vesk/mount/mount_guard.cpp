/*
 * Checks that a folder can take a mount and keeps one device from being mounted twice.
 * CheckMountPoint resolves the folder's path, and DeviceLock writes that path into a lock file it
 * holds for its lifetime. WaitForMountToEnd goes the other way: it searches the lock files for a
 * mount point and probes their locks until the holder is gone. Paths are compared as plain text,
 * so callers must pass the form realpath gives.
 */
#include "mount/mount_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "output_format.h"
#include "platform/common/user_paths.h"
#include "tool_failure.h"

namespace vesk::tool::mount {
namespace {

std::string LockFolder() {
  const std::string state = platform::user_paths::StateFolder();
  if (state.empty()) throw ToolFailure("there is no state folder for the mount's lock (set HOME or XDG_STATE_HOME)");
  return state + "/vesk/mounts";
}

// /proc/self/mountinfo escapes space, tab, newline and backslash as octal.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, or it is copied as it stands. In "my\040disk"
    // the digits 040 are octal for 32, a space; i moves on by 3 and the loop adds the last step.
    if (field[i] == '\\' && i + 3 < field.size()) {
      text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// The file system type of the mount at that path, or empty when it is no mount point.
std::string MountType(const std::string& absolutePath) {
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  std::string found;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    std::string field;
    // The number of optional fields before the "-" varies, so the type is found by the separator,
    // not by position: "36 35 0:50 / /mnt rw shared:1 - fuse.vesk" gives the point /mnt and the
    // type fuse.vesk.
    while (fields >> field && field != "-") {
    }
    std::string type;
    fields >> type;
    if (Unescaped(point) == absolutePath) found = type;  // the last mount there is the one seen
  }
  return found;
}

std::string LockName(int portType, int port, const RomNumber& rom) {
  return "type" + std::to_string(portType) + "-port" + std::to_string(port) + "-" + RomText(rom) + ".lock";
}

}  // namespace

std::string CheckMountPoint(const std::string& mountPoint) {
  char resolved[PATH_MAX];
  if (!realpath(mountPoint.c_str(), resolved)) {
    throw ToolFailure("the mount point " + mountPoint + " cannot be used: " + std::strerror(errno));
  }
  const std::string path = resolved;
  struct stat attributes {};
  if (stat(path.c_str(), &attributes) != 0 || !S_ISDIR(attributes.st_mode)) {
    throw ToolFailure("the mount point " + mountPoint + " is not a folder");
  }
  // Uses the resolved path, because mountinfo lists mount points without symbolic links.
  if (!MountType(path).empty()) throw ToolFailure("the mount point " + mountPoint + " is a mount point already");
  DIR* folder = opendir(path.c_str());
  if (!folder) throw ToolFailure("the mount point " + mountPoint + " cannot be read: " + std::strerror(errno));
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    // Every other entry counts, hidden files too.
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(folder);
  if (!empty) throw ToolFailure("the mount point " + mountPoint + " is not empty: mount into an empty folder");
  return path;
}

DeviceLock::DeviceLock(int portType, int port, const RomNumber& rom, const std::string& mountPoint) {
  const std::string folder = LockFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw ToolFailure("cannot make the lock folder " + folder + ": " + error.message());
  path_ = folder + "/" + LockName(portType, port, rom);
  // Opened without O_TRUNC, since the file may belong to a running mount whose line is read below.
  // O_CLOEXEC keeps programs started later from inheriting the lock.
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw ToolFailure("cannot open the lock file " + path_ + ": " + std::strerror(errno));
  // LOCK_NB refuses at once instead of waiting for the other mount to end. A flock belongs to the
  // open file, so it survives the fork into the background through the child's copy of the
  // descriptor.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    std::ifstream holder(path_);
    std::string where;
    std::getline(holder, where);
    close(fd_);
    fd_ = -1;
    throw ToolFailure("device " + RomText(rom) + " is mounted already" + (where.empty() ? "" : " at " + where) +
                      " (vesk umount ends that mount)");
  }
  const std::string text = mountPoint + "\n";
  // A killed mount leaves its old path behind; without emptying first, a shorter new path would
  // keep the old one's tail.
  if (ftruncate(fd_, 0) != 0 || write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw ToolFailure("cannot write the lock file " + path_ + ": " + std::strerror(errno));
  }
}

DeviceLock::~DeviceLock() {
  if (fd_ < 0) return;
  // Emptied, not removed: removing it could race a new mount that opened it.
  const int emptied = ftruncate(fd_, 0);
  static_cast<void>(emptied);  // the lock itself goes with the descriptor
  // Closed last, so that the file is emptied while the lock is still held and a new holder's line
  // cannot be wiped.
  close(fd_);
}

// The type follows from the subtype=vesk option that RunMount passes.
bool IsVeskMount(const std::string& absolutePath) { return MountType(absolutePath) == "fuse.vesk"; }

bool WaitForMountToEnd(const std::string& mountPoint, int timeoutMs) {
  std::string folder;
  try {
    folder = LockFolder();
  } catch (const ToolFailure&) {
    // DeviceLock needs the same folder, so without one there is no lock to wait for.
    return true;
  }
  std::error_code error;
  // With the error code, a missing folder gives an empty loop and the answer true.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream holder(entry.path());
    std::string where;
    std::getline(holder, where);
    if (where != mountPoint) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    bool ended = false;
    for (int waited = 0; waited <= timeoutMs && !ended; waited += 50) {
      // A shared lock is granted only once the mount's exclusive one is gone. With timeoutMs 10000
      // this tries up to 201 times, at 0, 50 and so on to 10000, and each matching file gets the
      // full time.
      ended = flock(fd, LOCK_SH | LOCK_NB) == 0;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(fd);
    if (!ended) return false;
  }
  return true;
}

}  // namespace vesk::tool::mount
