#include "mount/result_errors.h"

#include <cerrno>

#include "mount/mount_log.h"
#include "result_codes.h"
#include "vesk32.h"

namespace vesk::tool::mount {

int ErrorFor(short result, const std::string& action) {
  switch (result) {
    case VESK_FS_NOT_FOUND:
    case VESK_FS_PATH_NOT_FOUND: return -ENOENT;
    case VESK_FS_EXISTS: return -EEXIST;
    case VESK_FS_FULL: return -ENOSPC;
    case VESK_FS_BAD_NAME: return -EINVAL;
    case VESK_FS_READ_ONLY: return -EACCES;
    case VESK_FS_NOT_EMPTY: return -ENOTEMPTY;
    // Ten levels of directories are the deepest path a device holds.
    case VESK_FS_TOO_DEEP: return -ENAMETOOLONG;
    case VESK_FS_NO_FREE_HANDLE: return -EMFILE;
    // A terminated add file takes no more bytes.
    case VESK_FS_ADD_FILE_CLOSED: return -EPERM;
    default: break;
  }
  Log(FailureText(action, result, ResultGroup::FileSystem));
  return -EIO;
}

}  // namespace vesk::tool::mount
