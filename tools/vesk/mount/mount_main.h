// vesk mount and vesk umount (Linux, libfuse 3).
#pragma once

#include <string>

#include "command_options.h"

namespace vesk::tool::mount {

struct MountRequest {
  std::string mountPoint;
  DeviceOptions device;  // --port, --type, --rom | --family
  bool readOnly = false;
  bool foreground = false;
};

// Mounts the device and serves it until it is unmounted or the process gets
// SIGTERM, SIGINT or SIGHUP; then writes out open files. The exit code.
int RunMount(const MountRequest& request);

// Unmounts a vesk mount and waits for its process to end. The exit code.
int RunUnmount(const std::string& mountPoint);

}  // namespace vesk::tool::mount
