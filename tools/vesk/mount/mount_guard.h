// What must hold before a device is mounted, and what vesk umount looks up:
// - the mount point is an empty folder that is not a mount point already;
// - a device is mounted once: a lock file per port type, port and ROM number in the
//   user's state folder (vesk/mounts/), held by the mount's process for its life
//   and naming its mount point, so that a second mount of the device is refused
//   with the folder where it is mounted. The lock is the kernel's (flock): a mount
//   that ended in any way leaves no stale lock.
#pragma once

#include <memory>
#include <string>

#include "bus_session.h"

namespace vesk::tool::mount {

// The mount point's absolute path; throws ToolFailure when it cannot be used.
std::string CheckMountPoint(const std::string& mountPoint);

class DeviceLock {
 public:
  // Throws ToolFailure when the device is mounted already or the lock cannot be made.
  DeviceLock(int portType, int port, const RomNumber& rom, const std::string& mountPoint);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  int fd_ = -1;
  std::string path_;
};

// True when the absolute path is a mount of vesk (file system type fuse.vesk).
bool IsVeskMount(const std::string& absolutePath);

// Waits (up to timeoutMs) until no mount's process holds a lock naming the mount
// point; true when none does.
bool WaitForMountToEnd(const std::string& mountPoint, int timeoutMs);

}  // namespace vesk::tool::mount
