#include "mount/mount_main.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "mount/fuse_operations.h"
#include "mount/mount_guard.h"
#include "mount/mount_log.h"
#include "mount/mounted_device.h"
#include "output_format.h"
#include "tool_failure.h"

extern char** environ;

namespace vesk::tool::mount {
namespace {

// The session handle carries the port type in bits 4..7 and the port in bits 0..3.
PortChoice PortOfHandle(int handle) { return PortChoice{handle & 0x0F, (handle >> 4) & 0x0F}; }

// Finds the device once, with a search, and lists its root so that a device
// without a file system is named at once (the mount still serves it: every
// operation then answers EIO).
MountTarget FindDevice(const DeviceOptions& options) {
  FsDevice fs(options);
  MountTarget target{PortOfHandle(fs.handle()), fs.device()};
  try {
    fs.List();
  } catch (const ToolFailure& failure) {
    std::cerr << "vesk: warning: " << failure.what() << " (vesk format makes a file system)\n";
  }
  fs.Finish();
  return target;
}

struct FuseMount {
  fuse_args arguments = FUSE_ARGS_INIT(0, nullptr);
  fuse* handle = nullptr;
  bool mounted = false;
  ~FuseMount() {
    if (handle && mounted) fuse_unmount(handle);
    if (handle) fuse_destroy(handle);
    fuse_opt_free_args(&arguments);
  }
};

}  // namespace

int RunMount(const MountRequest& request) {
  const std::string mountPoint = CheckMountPoint(request.mountPoint);
  const MountTarget target = FindDevice(request.device);
  DeviceLock lock(*target.port.type, *target.port.number, target.device.rom, mountPoint);
  MountedDevice device(target, request.readOnly);
  // A replacement that a cut stopped is undone before anything is served; what
  // could not be is logged, and the mount serves the rest.
  device.Recover();

  FuseMount fuseMount;
  std::string options = "fsname=vesk:" + RomText(target.device.rom) + ",subtype=vesk";
  if (request.readOnly) options += ",ro";
  for (const char* argument : {"vesk", "-o", options.c_str()}) {
    if (fuse_opt_add_arg(&fuseMount.arguments, argument) != 0) throw ToolFailure("out of memory for the mount's options");
  }
  fuseMount.handle = fuse_new(&fuseMount.arguments, &FuseOperations(), sizeof(fuse_operations), &device);
  if (!fuseMount.handle) throw ToolFailure("libfuse refused the mount's options");
  if (fuse_mount(fuseMount.handle, mountPoint.c_str()) != 0) {
    throw ToolFailure("cannot mount on " + mountPoint + " (is /dev/fuse there, and fuse3 installed?)");
  }
  fuseMount.mounted = true;
  std::cout << "mounted " << DeviceName(target.device.rom) << " on " << mountPoint << std::endl;
  if (fuse_daemonize(request.foreground ? 1 : 0) != 0) throw ToolFailure("cannot go into the background");
  if (!request.foreground) LogToSystemLog();

  fuse_session* session = fuse_get_session(fuseMount.handle);
  if (fuse_set_signal_handlers(session) != 0) throw ToolFailure("cannot set the mount's signal handlers");
  // One thread: the state buffer and the library's page cache belong to one caller
  // at a time.
  const int loop = fuse_loop(fuseMount.handle);
  fuse_remove_signal_handlers(session);
  const bool written = device.WriteOutOpenFiles();
  if (loop < 0) Log(std::string("the mount's loop failed: ") + std::strerror(-loop));
  if (!written) {
    Log("files that were open on " + mountPoint + " could not all be written (see above)");
    return kExitFailure;
  }
  return loop < 0 ? kExitFailure : kExitSuccess;
}

int RunUnmount(const std::string& mountPoint) {
  char resolved[PATH_MAX];
  if (!realpath(mountPoint.c_str(), resolved)) {
    throw ToolFailure("cannot find " + mountPoint + ": " + std::strerror(errno));
  }
  const std::string path = resolved;
  if (!IsVeskMount(path)) throw ToolFailure(mountPoint + " is not a vesk mount");
  // fusermount3 unmounts for users without the right to unmount (and for root).
  const char* arguments[] = {"fusermount3", "-u", path.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "fusermount3", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
    throw ToolFailure("cannot run fusermount3 (the fuse3 package provides it)");
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw ToolFailure("could not unmount " + mountPoint + ": a file or folder there may be in use");
  }
  if (!WaitForMountToEnd(path, 10000)) {
    throw ToolFailure("unmounted " + mountPoint + ", but its mount process has not ended yet");
  }
  return kExitSuccess;
}

}  // namespace vesk::tool::mount
