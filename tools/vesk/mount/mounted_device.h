// The operations of a mounted device's file system, as the folder's programs see
// them: each answers 0 (or a count) or a negative errno, the way a file system of
// the kernel answers. Nothing here knows of FUSE; fuse_bridge.cpp hands the calls
// over. Each operation runs in a session of its own (operation_session.h); open
// files are kept in memory and written back at flush (write_back.h, open_files.h).
//
// Names (mount_names.h): making a file or directory of a name the device cannot
// hold is ENAMETOOLONG or EINVAL; looking one up is ENOENT, as for any name that
// is not there.
//
// Attributes: a file's size is its real byte length; the write permission bits show
// the read-only attribute (0444 or 0644 for files, 0555 or 0755 for directories);
// owner and group are the mounting user's; every time is the mount's start time.
// Symbolic and hard links, changes of owner and special files are EPERM; extended
// attributes are ENOTSUP; setting times is accepted and changes nothing.
//
// Power cuts: a replacement of a file leaves a record until it is done
// (write_back.h); Recover() at the mount's start settles every record it finds,
// and a directory where a write failed is settled again before the next
// operation (replacement_recovery.h). A record left (on a read-only mount) is
// left out of listings; every other entry, temporary names too, is shown.
//
// Renames: the library renames files in their directory, to a free name. A rename
// over an existing file deletes that file first (on an EPROM device both in one
// program job); a move to another directory writes the copy first and then deletes
// the original, so that a cut leaves at worst both. Directories are not renamed
// (EXDEV: mv then copies them).
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "mount/open_files.h"
#include "mount/operation_session.h"

namespace vesk::tool::mount {

struct FolderEntry {
  std::string name;
  bool directory = false;
};

class MountedDevice {
 public:
  MountedDevice(MountTarget target, bool readOnly);

  const MountTarget& target() const { return target_; }

  // At the start of the mount: every directory of a rewritable device is checked
  // for a replacement a cut stopped, which is undone (only reported on a read-only
  // mount), and temporary names no record explains are reported. The result is 0
  // or the first error; the rest of the tree is still checked.
  int Recover();

  int GetAttributes(const std::string& path, struct stat& attributes);
  int Access(const std::string& path, int mask);
  int ReadDirectory(const std::string& path, std::vector<FolderEntry>& entries);
  int MakeDirectory(const std::string& path);
  int RemoveDirectory(const std::string& path);
  int Unlink(const std::string& path);
  int Rename(const std::string& from, const std::string& to, unsigned int flags);
  int ChangeMode(const std::string& path, mode_t mode);
  int Truncate(const std::string& path, std::int64_t size);
  int StatFs(struct statvfs& result);

  // Open files: the handle goes to *handle.
  int Create(const std::string& path, std::uint64_t& handle);
  int Open(const std::string& path, int flags, std::uint64_t& handle);
  int Read(std::uint64_t handle, char* buffer, std::size_t size, std::int64_t offset);
  int Write(std::uint64_t handle, const char* data, std::size_t size, std::int64_t offset);
  int TruncateOpen(std::uint64_t handle, std::int64_t size);
  // Writes the file back when it holds changes; the result of close and fsync.
  int Flush(std::uint64_t handle);
  // The last close: writes back what is left (a failure is logged) and forgets it.
  int Release(std::uint64_t handle);

  // At the end of the mount (umount, SIGTERM): writes every open file that holds
  // changes. False when one could not be written (each is logged).
  bool WriteOutOpenFiles();

 private:
  // Runs one operation in its own session, after the recovery of directories where
  // a replacement failed.
  template <typename Operation>
  int InSession(Operation operation);
  // atStart: the check at the mount's start, which also reports temporary names
  // that no record explains.
  int RecoverDirectories(OperationSession& session, const std::vector<std::vector<FsName>>& directories,
                         bool atStart);
  int WalkForRecovery(OperationSession& session, const std::vector<FsName>& directory);
  int Refused() const;  // EROFS on a read-only mount
  void Fill(struct stat& attributes, bool directory, bool readOnly, std::size_t size, int pages) const;
  int WriteBack(OpenFile& file);
  // Makes or removes (LkDirectoryMR's operation) the directory of a mapped path.
  int ChangeDirectory(const MountPath& mapped, short operation, const std::string& action);
  int MoveFile(const MountPath& from, const MountPath& to, unsigned int flags);
  int WriteOutPath(const std::string& canonical);

  MountTarget target_;
  bool readOnly_;
  std::time_t started_;
  uid_t owner_;
  gid_t group_;
  OpenFiles open_;
  // Directories where a write failed: a record of a replacement may be left there.
  std::set<std::vector<FsName>> toRecover_;
  // Directories that hold a record not undone (a read-only mount, a failed step):
  // their listings leave it out.
  std::set<std::vector<FsName>> recordsLeft_;
};

}  // namespace vesk::tool::mount
