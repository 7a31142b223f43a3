/*
 * Adapts libfuse's callbacks to the one MountedDevice that RunMount passes to fuse_new. Callbacks
 * that need the device fetch it from the fuse context and return its result, zero, a count or a
 * negative errno, unchanged. Create and Open store the device's handle in file->fh, and Read,
 * Write, Flush, Sync and Release find the open file by that number alone. Owners, links, special
 * files and extended attributes are refused here with a fixed error, without reaching the device.
 */
#include "mount/fuse_operations.h"

#include <cerrno>
#include <vector>

#include "mount/mounted_device.h"

namespace vesk::tool::mount {
namespace {

// Works only inside a callback, where libfuse's context carries the mount's private data.
MountedDevice& Device() { return *static_cast<MountedDevice*>(fuse_get_context()->private_data); }

void* Init(fuse_conn_info*, fuse_config* config) {
  // The kernel keeps no attributes, names or missing names of its own: every
  // look goes to the mount, where the library's page cache answers repeated reads
  // without bus traffic for eight seconds and shows a change made elsewhere after
  // at most that long.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // A file removed while open goes at once (the device has no hidden names).
  config->hard_remove = 1;
  config->kernel_cache = 0;
  // libfuse takes this return value as the private data of all later callbacks, so returning null
  // here would break Device().
  return fuse_get_context()->private_data;
}

int GetAttributes(const char* path, struct stat* attributes, fuse_file_info*) {
  return Device().GetAttributes(path, *attributes);
}

int Access(const char* path, int mask) { return Device().Access(path, mask); }

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  std::vector<FolderEntry> entries;
  // The whole list is fetched before the first fill, so a failed read returns its error without a
  // partial listing.
  if (const int r = Device().ReadDirectory(path, entries); r != 0) return r;
  // Offset 0 makes libfuse collect the whole listing in one call and handle positions itself,
  // which is why the off_t argument is ignored.
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const FolderEntry& entry : entries) {
    struct stat type {};
    // Only the file type bits are set; size and permissions come from GetAttributes.
    type.st_mode = entry.directory ? S_IFDIR : S_IFREG;
    fill(buffer, entry.name.c_str(), &type, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int MakeDirectory(const char* path, mode_t) { return Device().MakeDirectory(path); }
int RemoveDirectory(const char* path) { return Device().RemoveDirectory(path); }
int Unlink(const char* path) { return Device().Unlink(path); }
int Rename(const char* from, const char* to, unsigned int flags) { return Device().Rename(from, to, flags); }
int ChangeMode(const char* path, mode_t mode, fuse_file_info*) { return Device().ChangeMode(path, mode); }

int Truncate(const char* path, off_t size, fuse_file_info* file) {
  // An ftruncate arrives with its open file and must act on that handle; a truncate by path has a
  // null file.
  return file ? Device().TruncateOpen(file->fh, size) : Device().Truncate(path, size);
}

int Create(const char* path, mode_t, fuse_file_info* file) {
  std::uint64_t handle = 0;
  const int r = Device().Create(path, handle);
  file->fh = handle;
  return r;
}

int Open(const char* path, fuse_file_info* file) {
  std::uint64_t handle = 0;
  const int r = Device().Open(path, file->flags, handle);
  file->fh = handle;
  return r;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  return Device().Read(file->fh, buffer, size, offset);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* file) {
  return Device().Write(file->fh, data, size, offset);
}

// libfuse calls this at every close of a descriptor, so perhaps several times for one handle after
// dup or fork. Its error reaches close(), while the result of Release is dropped.
int Flush(const char*, fuse_file_info* file) { return Device().Flush(file->fh); }
int Release(const char*, fuse_file_info* file) { return Device().Release(file->fh); }
int Sync(const char*, int, fuse_file_info* file) { return Device().Flush(file->fh); }
int StatFs(const char*, struct statvfs* result) { return Device().StatFs(*result); }

// Times are the mount's start time: setting them is accepted and changes nothing,
// so that touch on an existing file works as on any folder.
int SetTimes(const char* path, const timespec*, fuse_file_info*) {
  // Filled only to learn whether the path can be looked up; the result is returned and the
  // attributes are discarded.
  struct stat attributes {};
  return Device().GetAttributes(path, attributes);
}

// What the device cannot hold.
int NoOwners(const char*, uid_t, gid_t, fuse_file_info*) { return -EPERM; }
int NoLinks(const char*, const char*) { return -EPERM; }
int NoSpecialFiles(const char*, mode_t, dev_t) { return -EPERM; }
// EINVAL is what readlink gives for a path that is not a symbolic link.
int NoSymbolicLink(const char*, char*, size_t) { return -EINVAL; }
int NoSetAttribute(const char*, const char*, const char*, size_t, int) { return -ENOTSUP; }
int NoGetAttribute(const char*, const char*, char*, size_t) { return -ENOTSUP; }
int NoListAttributes(const char*, char*, size_t) { return -ENOTSUP; }
int NoRemoveAttribute(const char*, const char*) { return -ENOTSUP; }

fuse_operations MakeOperations() {
  // Operations not assigned below stay null, and libfuse then uses its own default for them.
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.access = Access;
  operations.readdir = ReadDirectory;
  operations.mkdir = MakeDirectory;
  operations.rmdir = RemoveDirectory;
  operations.unlink = Unlink;
  operations.rename = Rename;
  operations.chmod = ChangeMode;
  operations.truncate = Truncate;
  operations.create = Create;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.flush = Flush;
  operations.release = Release;
  operations.fsync = Sync;
  operations.statfs = StatFs;
  operations.utimens = SetTimes;
  operations.chown = NoOwners;
  operations.symlink = NoLinks;
  operations.link = NoLinks;
  operations.mknod = NoSpecialFiles;
  operations.readlink = NoSymbolicLink;
  operations.setxattr = NoSetAttribute;
  operations.getxattr = NoGetAttribute;
  operations.listxattr = NoListAttributes;
  operations.removexattr = NoRemoveAttribute;
  return operations;
}

}  // namespace

const fuse_operations& FuseOperations() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const fuse_operations operations = MakeOperations();
  return operations;
}

}  // namespace vesk::tool::mount
