// The table of libfuse's operations, each handing its call to the MountedDevice
// that is the mount's private data.
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

namespace vesk::tool::mount {

const fuse_operations& FuseOperations();

}  // namespace vesk::tool::mount
