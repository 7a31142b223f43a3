// The image of a device that vesk fsck checks (fs_check.h): its whole data memory in
// one read (memory_reader.h: one reset, one selection, one read command on the kinds
// whose read runs on), each EPROM page's redirection with it, and on EPROM the page
// bitmap as the library reads it from status memory.
#pragma once

#include "fs_check.h"
#include "fs_device.h"

namespace vesk::tool {

FsImage ReadFsImage(FsDevice& fs, bool progressAllowed);

}  // namespace vesk::tool
