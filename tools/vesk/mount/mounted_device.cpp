/*
 * Carries out the operations of the mounted folder on the device and reports failures as negative
 * errno values. A path is mapped first; work that needs the device then runs in InSession, which
 * opens a session for that one operation and first retries the recoveries noted in toRecover_.
 * File content lives in memory: Open loads it or Create starts it empty, Read and Write touch only
 * the handle in open_, and WriteBack sends it to the device on Flush, Release or
 * WriteOutOpenFiles. Operations on paths therefore look at open_ too, since a handle may hold
 * newer content than the device, or a file the device does not have yet.
 */
#include "mount/mounted_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "device_map.h"
#include "mount/mount_log.h"
#include "mount/replacement_record.h"
#include "mount/replacement_recovery.h"
#include "mount/result_errors.h"
#include "mount/write_back.h"
#include "tool_failure.h"
#include "vesk32.h"

#ifndef RENAME_NOREPLACE
// Defined here for C libraries whose headers lack it; the value is the kernel's.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vesk::tool::mount {
namespace {

constexpr int kPayloadPerPage = 28;
// The mode bits reflect the entry's attribute only. A read-only mount does not change them; Access
// and Refused answer for that with EROFS.
constexpr mode_t kWritableFile = 0644;
constexpr mode_t kReadOnlyFile = 0444;
constexpr mode_t kWritableDirectory = 0755;
constexpr mode_t kReadOnlyDirectory = 0555;
// The values ChangeMode hands to LkAttribute, which differ for files and directories. When
// reading, a nonzero attribute of either kind counts as read-only.
constexpr short kReadOnlyFileAttribute = 1;
constexpr short kReadOnlyDirectoryAttribute = 2;
constexpr short kNoAttribute = 0;

// The leaf's extension is dropped, so the result is meaningful for a directory. The root gives an
// empty list.
std::vector<FsName> FullPath(const MountPath& path) {
  std::vector<FsName> all = path.directories;
  if (path.leaf) all.push_back(path.leaf->name);
  return all;
}

// Finds the leaf of a path, entering its directory.
int FindLeaf(OperationSession& session, const MountPath& path, ListedEntry& found) {
  if (const int r = session.Enter(path.directories); r != 0) return r;
  // The leaf must exist: callers turn the root away before they come here. The session stays in
  // the leaf's directory, and callers rely on that when they go on to read, delete or measure the
  // file by name.
  return session.Find(*path.leaf, found);
}

// Finish runs even after a failed change, so that the session is ended properly either way. The
// error of the change wins over that of Finish, as it is the cause the caller should see.
int WriteFinished(OperationSession& session, int result) {
  const int finished = session.Finish();
  return result != 0 ? result : finished;
}

}  // namespace

// A session that cannot start (the port, the driver) is EIO, with the reason in the
// log. A directory that cannot be recovered now stays to be recovered before the
// next operation; the operation goes on (reads still work, and a write into that
// directory is refused while its record is there).
template <typename Operation>
int MountedDevice::InSession(Operation operation) {
  try {
    OperationSession session(target_);
    if (!toRecover_.empty()) {
      // A copy, because RecoverDirectories erases from toRecover_ and inserts into it while it
      // walks the list.
      const std::vector<std::vector<FsName>> directories(toRecover_.begin(), toRecover_.end());
      RecoverDirectories(session, directories, false);
    }
    // A ToolFailure thrown inside the operation is caught below as well, not only one from opening
    // the session, so an operation can end in EIO at any of its steps.
    return operation(session);
  } catch (const ToolFailure& failure) {
    Log(failure.what());
    return -EIO;
  }
}

// Settles the given directories one by one and keeps two sets up to date: toRecover_ holds those
// to try again before the next operation, recordsLeft_ those whose record is still on the device,
// which ReadDirectory then hides. A failure does not stop the loop; the first one is returned.
int MountedDevice::RecoverDirectories(OperationSession& session, const std::vector<std::vector<FsName>>& directories,
                                      bool atStart) {
  int first = 0;
  for (const std::vector<FsName>& directory : directories) {
    // Taken out first and put back below only on failure, so that a directory that is settled, or
    // gone, is not tried again.
    toRecover_.erase(directory);
    if (session.IsEprom()) continue;  // one program job per change: nothing to settle
    bool recordLeft = false;
    int r = session.Enter(directory);
    if (r == -ENOENT) continue;  // removed since: nothing left to settle there
    if (r == 0) {
      r = RecoverDirectory(session, session.fs().Name() + ": " + JoinPath(directory),
                           RecoveryCheck{!readOnly_, atStart}, recordLeft);
    }
    if (recordLeft) {
      recordsLeft_.insert(directory);
    } else if (r == 0) {
      // Only a clean result clears the mark. After an error that reports no record, an earlier
      // mark stays, as nothing has shown that the record is gone.
      recordsLeft_.erase(directory);
    }
    // Where the mount's own write failed, it tries again before the next operation
    // (the device may be back); a directory that fails at the start is damaged or
    // gone, and its failure is logged once.
    if (r != 0 && !atStart && !readOnly_) toRecover_.insert(directory);
    if (first == 0) first = r;
  }
  return first;
}

// Settles a directory before listing it, so that the walk sees the entries as recovery leaves
// them, then descends into each subdirectory. The list is complete before the first descent, so it
// does not matter that the inner calls move the session elsewhere. A directory that cannot be
// listed ends its own branch only; its siblings are still visited.
int MountedDevice::WalkForRecovery(OperationSession& session, const std::vector<FsName>& directory) {
  int first = RecoverDirectories(session, {directory}, true);
  std::vector<ListedEntry> entries;
  if (session.Enter(directory) != 0 || session.List(entries) != 0) return first != 0 ? first : -EIO;
  for (const ListedEntry& e : entries) {
    if (!e.IsDirectory()) continue;
    std::vector<FsName> inner = directory;
    inner.push_back(e.name);
    const int r = WalkForRecovery(session, inner);
    if (first == 0) first = r;
  }
  return first;
}

// Walks the whole tree from the root, with atStart set, so failures are not queued for another
// try. On a read-only mount Finish is left out.
int MountedDevice::Recover() {
  try {
    OperationSession session(target_);
    if (session.IsEprom()) return 0;
    const int r = WalkForRecovery(session, {});
    const int finished = readOnly_ ? 0 : session.Finish();
    return r != 0 ? r : finished;
  } catch (const ToolFailure& failure) {
    Log(failure.what());
    return -EIO;
  }
}

// The start time and the user and group of this process are kept because Fill reports them for all
// entries.
MountedDevice::MountedDevice(MountTarget target, bool readOnly)
    : target_(std::move(target)), readOnly_(readOnly), started_(std::time(nullptr)), owner_(getuid()),
      group_(getgid()) {}

// Methods that change the device return this when it is not 0. Open asks it for any handle with
// write access, so Write and TruncateOpen need only look at the handle's writable flag.
int MountedDevice::Refused() const { return readOnly_ ? -EROFS : 0; }

void MountedDevice::Fill(struct stat& attributes, bool directory, bool readOnly, std::size_t size, int pages) const {
  attributes = {};
  if (directory) {
    attributes.st_mode = S_IFDIR | (readOnly ? kReadOnlyDirectory : kWritableDirectory);
    attributes.st_nlink = 2;
  } else {
    attributes.st_mode = S_IFREG | (readOnly ? kReadOnlyFile : kWritableFile);
    attributes.st_nlink = 1;
    attributes.st_size = static_cast<off_t>(size);
    // st_blocks counts units of 512 bytes, rounded up: 19 pages hold 532 bytes, and (532 + 511) /
    // 512 gives 2. No pages give 0.
    attributes.st_blocks = (pages * kPayloadPerPage + 511) / 512;
  }
  attributes.st_uid = owner_;
  attributes.st_gid = group_;
  attributes.st_atime = attributes.st_mtime = attributes.st_ctime = started_;
}

int MountedDevice::GetAttributes(const std::string& path, struct stat& attributes) {
  const MountPath mapped = MapPath(path);
  // A name the device cannot hold is not there: programs that look for ".git" or
  // "desktop.ini" are told so, and making one is refused by create and mkdir.
  if (mapped.error == EINVAL || mapped.error == ENAMETOOLONG) return -ENOENT;
  // ENOTDIR is what remains here: a file name stood where a directory was needed.
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf) {
    // The root has no entry to look up, so it is answered without opening a session.
    Fill(attributes, true, false, 0, 0);
    return 0;
  }
  const std::vector<OpenFile*> open = open_.ForPath(CanonicalPath(mapped));
  // A file that is not on the device yet, or has unwritten changes, is described from memory. The
  // device would report the old length, or ENOENT for a file just created. Its page count is not
  // known before it is written, so it is given as 0.
  if (!open.empty() && (!open.front()->onDevice || open.front()->dirty)) {
    Fill(attributes, false, false, open.front()->Size(), 0);
    return 0;
  }
  return InSession([&](OperationSession& session) {
    ListedEntry entry;
    if (const int r = FindLeaf(session, mapped, entry); r != 0) return r;
    std::size_t length = 0;
    if (!entry.IsDirectory()) {
      // Length is asked for files only; a directory keeps the length 0.
      if (const int r = session.Length(entry, length); r != 0) return r;
    }
    Fill(attributes, entry.IsDirectory(), entry.attribute != 0, length, entry.pageCount);
    return 0;
  });
}

// Only write access is examined; for other masks it is enough that the entry exists. The read-only
// mount is tested first, so it gives EROFS even for an entry that is itself read-only.
int MountedDevice::Access(const std::string& path, int mask) {
  struct stat attributes {};
  if (const int r = GetAttributes(path, attributes); r != 0) return r;
  if ((mask & W_OK) != 0) {
    if (readOnly_) return -EROFS;
    // The owner's write bit tells the two modes of Fill apart: 0644 has it, 0444 does not.
    if ((attributes.st_mode & 0200) == 0) return -EACCES;
  }
  return 0;
}

int MountedDevice::ReadDirectory(const std::string& path, std::vector<FolderEntry>& entries) {
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (mapped.leaf && !mapped.leaf->IsDirectory()) return -ENOTDIR;
  const std::vector<FsName> directories = FullPath(mapped);
  const int r = InSession([&](OperationSession& session) {
    if (const int entered = session.Enter(directories); entered != 0) return entered;
    std::vector<ListedEntry> listed;
    if (const int listing = session.List(listed); listing != 0) return listing;
    const bool recordLeft = recordsLeft_.count(directories) != 0;
    for (const ListedEntry& e : listed) {
      // Record names are hidden only where recovery reported a record left behind. In other
      // directories a file that happens to have such a name is listed like any other.
      if (recordLeft && IsRecordName(e.name, e.extension)) continue;
      const std::optional<std::string> name = ShownName(e.name, e.extension);
      if (!name) {
        Log(session.fs().Name() + ": an entry of " + JoinPath(directories) + " has a name no folder can show; it is left out");
        continue;
      }
      entries.push_back({*name, e.IsDirectory()});
    }
    return 0;
  });
  if (r != 0) return r;
  // Files still waiting in memory are added after the device's own entries, so that a file just
  // created shows up before its first write. The comparison keeps a name from appearing twice when
  // the device lists it too.
  for (const OpenFile* file : open_.PendingIn(directories)) {
    const std::optional<std::string> name = ShownName(file->mapped.leaf->name, file->mapped.leaf->ExtensionOrDirectory());
    if (name && std::none_of(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == *name; })) {
      entries.push_back({*name, false});
    }
  }
  return 0;
}

int MountedDevice::MakeDirectory(const std::string& path) {
  const MountPath mapped = MapPath(path);
  // With a mapping error the leaf is empty and would look like the root, so these tests apply only
  // when error is 0. ChangeDirectory reports the error itself, after the read-only refusal.
  if (mapped.error == 0 && !mapped.leaf) return -EEXIST;
  if (mapped.error == 0 && !mapped.leaf->IsDirectory()) return -EINVAL;  // a directory's name has no extension
  return ChangeDirectory(mapped, VESK_DIRECTORY_MAKE, "making ");
}

int MountedDevice::RemoveDirectory(const std::string& path) {
  const MountPath mapped = MapPath(path);
  if (mapped.error == 0 && !mapped.leaf) return -EBUSY;
  if (mapped.error == 0 && !mapped.leaf->IsDirectory()) return -ENOTDIR;
  // A pending file may exist only in memory. The device would then see an empty directory and
  // remove it, and the file would have nowhere to go on close.
  if (mapped.error == 0 && !open_.PendingIn(FullPath(mapped)).empty()) return -ENOTEMPTY;
  return ChangeDirectory(mapped, VESK_DIRECTORY_REMOVE, "removing ");
}

// The shared part of making and removing: enter the parent, announce the change with BeginChange,
// call the library, then finish. The action text serves only the log message.
int MountedDevice::ChangeDirectory(const MountPath& mapped, short operation, const std::string& action) {
  if (const int r = Refused(); r != 0) return r;
  if (mapped.error != 0) return -mapped.error;
  return InSession([&](OperationSession& session) {
    if (const int r = session.Enter(mapped.directories); r != 0) return r;
    if (const int r = session.BeginChange(); r != 0) return r;
    // A copy, because the library takes a pointer to characters it may change, while the mapped
    // path is const.
    FsName name = mapped.leaf->name;
    const short r = LkDirectoryMR(session.fs().handle(), session.fs().stateBuffer(), operation,
                                  reinterpret_cast<char*>(name.data()));
    return WriteFinished(session, r < 0 ? ErrorFor(r, session.fs().Name() + ": " + action + CanonicalPath(mapped)) : 0);
  });
}

int MountedDevice::Unlink(const std::string& path) {
  if (const int r = Refused(); r != 0) return r;
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf) return -EISDIR;
  if (mapped.leaf->IsDirectory()) return -EISDIR;
  bool pendingOnly = false;
  const std::vector<OpenFile*> open = open_.ForPath(CanonicalPath(mapped));
  // One handle whose file has not reached the device is enough to make ENOENT from the device an
  // expected answer.
  for (OpenFile* file : open) pendingOnly = pendingOnly || !file->onDevice;
  const int r = InSession([&](OperationSession& session) {
    ListedEntry entry;
    if (const int found = FindLeaf(session, mapped, entry); found != 0) return found;
    if (const int begun = session.BeginChange(); begun != 0) return begun;
    return WriteFinished(session, DeleteFile(session, *mapped.leaf));
  });
  if (r == 0 || (r == -ENOENT && pendingOnly)) {
    // Handles stay usable after the file is gone, as Linux programs expect. The mark makes
    // WriteBack drop their changes; without it, closing such a handle would create the file again.
    for (OpenFile* file : open) file->unlinked = true;
    return 0;
  }
  return r;
}

// Brings the device up to date before Rename or ChangeMode works on the stored file. If several
// handles are dirty, each is written in turn and the last one's content remains. The first failure
// stops it, and the caller then leaves the file as it is.
int MountedDevice::WriteOutPath(const std::string& canonical) {
  for (OpenFile* file : open_.ForPath(canonical)) {
    if (!file->dirty) continue;
    if (const int r = WriteBack(*file); r != 0) return r;
  }
  return 0;
}

int MountedDevice::Rename(const std::string& from, const std::string& to, unsigned int flags) {
  if (const int r = Refused(); r != 0) return r;
  const MountPath source = MapPath(from);
  const MountPath target = MapPath(to);
  if (source.error != 0) return -source.error;
  if (target.error != 0) return -target.error;
  if (!source.leaf || !target.leaf) return -EBUSY;
  // Other flags, such as an exchange of two names, are refused instead of being ignored, since a
  // plain rename would give a different result.
  if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE)) != 0) return -EINVAL;
  // "note.1" and "NOTE.1" are the same stored file. Without this test MoveFile would find the
  // target, delete it to make room, and so delete the source.
  if (CanonicalPath(source) == CanonicalPath(target)) return 0;
  // The library renames files only: a directory moves by copying (mv does that on
  // EXDEV).
  if (source.leaf->IsDirectory()) return -EXDEV;
  if (target.leaf->IsDirectory()) return -EINVAL;  // a file's name has an extension
  if (const int r = WriteOutPath(CanonicalPath(source)); r != 0) return r;
  const int r = MoveFile(source, target, flags);
  if (r == 0) {
    // Open handles follow the file: a later close writes to the new name and does not bring back
    // the old one.
    for (OpenFile* file : open_.ForPath(CanonicalPath(source))) {
      file->mapped = target;
      file->path = CanonicalPath(target);
    }
  }
  return r;
}

int MountedDevice::MoveFile(const MountPath& from, const MountPath& to, unsigned int flags) {
  return InSession([&](OperationSession& session) {
    ListedEntry source;
    if (const int r = FindLeaf(session, from, source); r != 0) return r;
    // A read-only file can be renamed within its directory but not moved to another, where the
    // original would have to be deleted.
    if (source.attribute != 0 && from.directories != to.directories) return -EACCES;
    std::vector<std::uint8_t> content;
    const bool sameDirectory = from.directories == to.directories;
    if (!sameDirectory) {
      if (from.leaf->extension == 100) return -EXDEV;  // an add file keeps its pages
      // Read while the session is still in the source directory; the Enter below leaves it.
      if (const int r = session.Read(*from.leaf, content); r != 0) return r;
    }
    if (const int r = session.Enter(to.directories); r != 0) return r;
    ListedEntry existing;
    const int found = session.Find(*to.leaf, existing);
    // ENOENT is the good case here: the target name is free. These checks come before BeginChange,
    // so a refusal leaves the device untouched.
    if (found != 0 && found != -ENOENT) return found;
    if (found == 0 && (flags & RENAME_NOREPLACE) != 0) return -EEXIST;
    if (const int r = session.BeginChange(); r != 0) return r;
    if (sameDirectory) {
      // The target is replaced: deleted first, since the library renames only to a
      // free name.
      if (found == 0) {
        if (const int r = DeleteFile(session, *to.leaf); r != 0) return WriteFinished(session, r);
      }
      FsDevice& fs = session.fs();
      auto record = FileEntryFor(from.leaf->name, from.leaf->ExtensionOrDirectory());
      // The library renames through a handle, not by name, so the source is opened first.
      const short h = LkOpenFile(fs.handle(), fs.stateBuffer(), record.data());
      if (h < 0) return WriteFinished(session, ErrorFor(h, fs.Name() + ": opening " + CanonicalPath(from)));
      auto renamed = FileEntryFor(to.leaf->name, to.leaf->ExtensionOrDirectory());
      const short r = LkReNameFile(fs.handle(), fs.stateBuffer(), h, renamed.data());
      if (r < 0) LkCloseFile(fs.handle(), fs.stateBuffer(), h);
      return WriteFinished(session, r < 0 ? ErrorFor(r, fs.Name() + ": renaming " + CanonicalPath(from)) : 0);
    }
    // Across directories: the copy first, then the original goes, so that a cut
    // leaves at worst both.
    bool recordLeft = false;
    const int written = WriteWholeFile(session, *to.leaf, content, found == 0, recordLeft);
    // A record can be left even when the write succeeded. Either way the target directory is
    // queued, and InSession settles it before the next operation.
    if (written != 0 || recordLeft) toRecover_.insert(to.directories);
    if (written != 0) return WriteFinished(session, written);
    // The write took place in the target directory, so the session must go back before the
    // original can be deleted by name. If this fails, the copy stays beside the original and the
    // caller gets the error.
    if (const int r = session.Enter(from.directories); r != 0) return WriteFinished(session, r);
    return WriteFinished(session, DeleteFile(session, *from.leaf));
  });
}

int MountedDevice::ChangeMode(const std::string& path, mode_t mode) {
  if (const int r = Refused(); r != 0) return r;
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf) return -EPERM;
  // This must come before the attribute is set: WriteBack refuses a read-only file with EACCES, so
  // changes still in memory could not be written afterwards. It also puts a newly created file on
  // the device, where FindLeaf needs it.
  if (const int r = WriteOutPath(CanonicalPath(mapped)); r != 0) return r;
  // The device has one attribute per entry, not a set of bits, so only the write bits count: 0444
  // & 0222 is 0 and means read-only, while 0644 leaves 0200 and means writable.
  const bool readOnly = (mode & 0222) == 0;
  return InSession([&](OperationSession& session) {
    ListedEntry entry;
    if (const int r = FindLeaf(session, mapped, entry); r != 0) return r;
    // Nothing to change, so no write is begun.
    if ((entry.attribute != 0) == readOnly) return 0;
    const short value = !readOnly ? kNoAttribute : entry.IsDirectory() ? kReadOnlyDirectoryAttribute
                                                                        : kReadOnlyFileAttribute;
    if (const int r = session.BeginChange(); r != 0) return r;
    auto record = FileEntryFor(entry.name, entry.extension);
    const short r = LkAttribute(session.fs().handle(), session.fs().stateBuffer(), value, record.data());
    return WriteFinished(session,
                         r < 0 ? ErrorFor(r, session.fs().Name() + ": changing the attribute of " + CanonicalPath(mapped))
                               : 0);
  });
}

int MountedDevice::Truncate(const std::string& path, std::int64_t size) {
  if (const int r = Refused(); r != 0) return r;
  if (size < 0) return -EINVAL;
  if (static_cast<std::uint64_t>(size) > kLargestFile) return -EFBIG;
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf || mapped.leaf->IsDirectory()) return -EISDIR;
  const std::vector<OpenFile*> open = open_.ForPath(CanonicalPath(mapped));
  for (OpenFile* file : open) {
    // A handle opened for reading cannot carry the change, so the search goes on to a writable
    // one.
    if (!file->writable) continue;
    // An open file is resized in memory; its close writes it.
    if (file->IsAddFile() && static_cast<std::size_t>(size) != file->Size()) return -EPERM;
    file->content.resize(static_cast<std::size_t>(size));
    file->dirty = true;
    return 0;
  }
  std::uint64_t handle = 0;
  // Opened without O_TRUNC so that the old content is loaded. Cutting 100 bytes to 40 keeps the
  // first 40, and growing them to 120 adds 20 zero bytes.
  if (const int r = Open(path, O_WRONLY, handle); r != 0) return r;
  OpenFile* file = open_.Find(handle);
  if (file->IsAddFile() && static_cast<std::size_t>(size) != file->content.size()) {
    open_.Remove(handle);
    return -EPERM;  // an add file neither shrinks nor grows but by writes
  }
  file->content.resize(static_cast<std::size_t>(size));
  file->dirty = true;
  const int r = Flush(handle);
  // The temporary handle is removed even if the write failed. Release would not do here: the file
  // would still be dirty and be written a second time.
  open_.Remove(handle);
  return r;
}

int MountedDevice::StatFs(struct statvfs& result) {
  return InSession([&](OperationSession& session) {
    DeviceMap map;
    try {
      map = ReadDeviceMap(session.fs());
    } catch (const ToolFailure& failure) {
      Log(failure.what());
      return -EIO;
    }
    // The way vesk df counts: pages of the device, the free ones, 28 bytes each.
    result = {};
    // One block is one page's payload, so tools that multiply get bytes: 100 free pages show as
    // 2800 bytes free.
    result.f_bsize = kPayloadPerPage;
    result.f_frsize = kPayloadPerPage;
    result.f_blocks = map.pages.size();
    result.f_bfree = static_cast<fsblkcnt_t>(map.Count(PageUse::Free));
    result.f_bavail = result.f_bfree;
    result.f_namemax = 8;  // NAME.EXT
    if (readOnly_) result.f_flag |= ST_RDONLY;
    return 0;
  });
}

int MountedDevice::Create(const std::string& path, std::uint64_t& handle) {
  if (const int r = Refused(); r != 0) return r;
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf || mapped.leaf->IsDirectory()) return -EINVAL;  // a file's name has an extension
  // The library checks the name, its extension against the device and that it is
  // free; it writes nothing for this.
  const int r = InSession([&](OperationSession& session) {
    if (const int entered = session.Enter(mapped.directories); entered != 0) return entered;
    if (const int begun = session.BeginChange(); begun != 0) return begun;
    // The extension is present, since a leaf without one was refused above as a directory.
    auto record = FileEntryFor(mapped.leaf->name, *mapped.leaf->extension);
    short allowance = 0;
    const short h = LkCreateFile(session.fs().handle(), session.fs().stateBuffer(), &allowance, record.data());
    if (h < 0) {
      return h == VESK_FS_NOT_ALLOWED ? -EINVAL : ErrorFor(h, session.fs().Name() + ": creating " + CanonicalPath(mapped));
    }
    LkCloseFile(session.fs().handle(), session.fs().stateBuffer(), h);
    return 0;
  });
  if (r != 0) return r;
  OpenFile file;
  file.path = CanonicalPath(mapped);
  file.mapped = mapped;
  file.writable = true;
  // Dirty from the start, although empty: a file that is created and closed without a write must
  // still reach the device.
  file.dirty = true;
  handle = open_.Add(std::move(file));
  return 0;
}

int MountedDevice::Open(const std::string& path, int flags, std::uint64_t& handle) {
  const MountPath mapped = MapPath(path);
  if (mapped.error != 0) return -mapped.error;
  if (!mapped.leaf || mapped.leaf->IsDirectory()) return -EISDIR;
  OpenFile file;
  file.path = CanonicalPath(mapped);
  file.mapped = mapped;
  file.writable = (flags & O_ACCMODE) != O_RDONLY;
  file.append = (flags & O_APPEND) != 0;
  if (file.writable) {
    if (const int r = Refused(); r != 0) return r;
  }
  const bool truncate = file.writable && (flags & O_TRUNC) != 0;
  const std::vector<OpenFile*> open = open_.ForPath(file.path);
  // Any handle's content can be newer than the device's, so the device is read only when the first
  // open handle has nothing pending.
  if (!open.empty() && (!open.front()->onDevice || open.front()->dirty)) {
    // Another handle holds changes not written yet: this one starts from them.
    file.content = open.front()->content;
    file.original = open.front()->original;
    file.onDevice = open.front()->onDevice;
  } else {
    const int r = InSession([&](OperationSession& session) {
      ListedEntry entry;
      if (const int found = FindLeaf(session, mapped, entry); found != 0) return found;
      if (file.writable && entry.attribute != 0) return -EACCES;
      file.onDevice = true;
      // Content that is about to be discarded need not be read. An add file is read all the same,
      // because the test below must know whether it is empty.
      if (truncate && !file.IsAddFile()) return 0;
      return session.Read(*mapped.leaf, file.content);
    });
    if (r != 0) return r;
    // The content as the device holds it, kept beside the working copy because WriteAddFile takes
    // both.
    if (file.IsAddFile()) file.original = file.content;
  }
  if (truncate) {
    if (file.IsAddFile() && !file.content.empty()) return -EPERM;
    file.content.clear();
    // Marked even if no write follows, so that opening with O_TRUNC alone empties the stored file
    // on close.
    file.dirty = true;
  }
  handle = open_.Add(std::move(file));
  return 0;
}

int MountedDevice::Read(std::uint64_t handle, char* buffer, std::size_t size, std::int64_t offset) {
  OpenFile* file = open_.Find(handle);
  if (!file) return -EBADF;
  if (offset < 0) return -EINVAL;
  std::vector<std::uint8_t> whole = file->content;
  // Appended bytes are held apart from the content until they are written, so they are joined here
  // for the reader to see them.
  whole.insert(whole.end(), file->appended.begin(), file->appended.end());
  // An offset at or past the end reads 0 bytes, the end of the file. It also keeps the subtraction
  // below from wrapping. With 60 bytes in all, a read of 32 at offset 40 returns 20.
  if (static_cast<std::size_t>(offset) >= whole.size()) return 0;
  const std::size_t count = std::min(size, whole.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, whole.data() + offset, count);
  return static_cast<int>(count);
}

int MountedDevice::Write(std::uint64_t handle, const char* data, std::size_t size, std::int64_t offset) {
  OpenFile* file = open_.Find(handle);
  if (!file) return -EBADF;
  if (!file->writable) return -EBADF;
  if (offset < 0) return -EINVAL;
  // Returns before the file is marked dirty, so an empty write causes no write to the device.
  if (size == 0) return 0;
  const std::size_t end = file->append && file->IsAddFile() ? file->Size() + size : static_cast<std::size_t>(offset) + size;
  if (end > kLargestFile) {
    // More than any device holds: nothing of this file will be written.
    file->error = -ENOSPC;
    return -ENOSPC;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (file->append && file->IsAddFile()) {
    // For an add file opened with O_APPEND the offset is ignored, and the bytes are collected
    // separately for WriteAddFile.
    file->appended.insert(file->appended.end(), bytes, bytes + size);
  } else {
    const std::size_t at = file->append ? file->content.size() : static_cast<std::size_t>(offset);
    // Writing past the end fills the gap: with 10 bytes held, 4 bytes at offset 20 make the size
    // 24, and bytes 10 to 19 become 0, or 0xFF in an add file. A write inside the content leaves
    // the size alone.
    if (file->content.size() < at + size) file->content.resize(at + size, file->IsAddFile() ? 0xFF : 0);
    std::memcpy(file->content.data() + at, bytes, size);
  }
  file->dirty = true;
  return static_cast<int>(size);
}

int MountedDevice::TruncateOpen(std::uint64_t handle, std::int64_t size) {
  if (size < 0) return -EINVAL;
  if (static_cast<std::uint64_t>(size) > kLargestFile) return -EFBIG;
  OpenFile* file = open_.Find(handle);
  if (!file) return 0;  // the caller resizes a file it found by path
  if (!file->writable) return -EBADF;
  if (file->IsAddFile() && static_cast<std::size_t>(size) != file->Size()) return -EPERM;
  // Changes memory only; Flush or Release writes it. Growth is filled with zero bytes.
  file->content.resize(static_cast<std::size_t>(size));
  file->dirty = true;
  return 0;
}

// The one way from a handle's memory to the device. On success the handle is clean and matches the
// stored file; on failure it stays dirty, so a later Flush or Release tries again.
int MountedDevice::WriteBack(OpenFile& file) {
  if (file.unlinked) {
    file.dirty = false;
    return 0;
  }
  // After a write that was too large the content is incomplete, so the stored file is left as it
  // was and the error is repeated.
  if (file.error != 0) return file.error;
  const int r = InSession([&](OperationSession& session) {
    if (const int entered = session.Enter(file.mapped.directories); entered != 0) return entered;
    // What the device holds now decides: another program may have made or removed
    // the file meanwhile.
    ListedEntry entry;
    const int found = session.Find(*file.mapped.leaf, entry);
    if (found != 0 && found != -ENOENT) return found;
    // The attribute may have been set after the file was opened, so the check made in Open is not
    // enough.
    if (found == 0 && entry.attribute != 0) return -EACCES;
    if (const int begun = session.BeginChange(); begun != 0) return begun;
    bool recordLeft = false;
    const int written =
        file.IsAddFile()
            ? WriteAddFile(session, *file.mapped.leaf, file.original, file.content, file.appended, found == 0)
            : WriteWholeFile(session, *file.mapped.leaf, file.content, found == 0, recordLeft);
    if (recordLeft) toRecover_.insert(file.mapped.directories);
    return WriteFinished(session, written);
  });
  if (r != 0) {
    // A replacement that failed may have left its record.
    toRecover_.insert(file.mapped.directories);
    return r;
  }
  file.dirty = false;
  file.onDevice = true;
  if (file.IsAddFile()) {
    // The appended bytes are now part of the stored file. Leaving them in appended would add them
    // a second time at the next write.
    file.content.insert(file.content.end(), file.appended.begin(), file.appended.end());
    file.appended.clear();
    file.original = file.content;
  }
  // Other handles of the same file now start from what was written.
  for (OpenFile* other : open_.ForPath(file.path)) {
    // A handle with unwritten changes keeps them and will replace this content when it is written
    // itself.
    if (other != &file && !other->dirty) {
      other->content = file.content;
      other->original = file.original;
      other->onDevice = true;
    }
  }
  return 0;
}

int MountedDevice::Flush(std::uint64_t handle) {
  OpenFile* file = open_.Find(handle);
  if (!file) return -EBADF;
  // With nothing to write, a stored error is still reported, so that a refused write is not taken
  // for success.
  if (!file->dirty) return file->error;
  return WriteBack(*file);
}

int MountedDevice::Release(std::uint64_t handle) {
  OpenFile* file = open_.Find(handle);
  if (!file) return -EBADF;
  int r = 0;
  if (file->dirty) {
    r = WriteBack(*file);
    // The last chance to report: the handle is removed below whatever the result, and its
    // unwritten content goes with it.
    if (r != 0) Log("could not write " + file->path + ": " + std::strerror(-r));
  }
  open_.Remove(handle);
  return r;
}

// Tries every handle even after a failure, so that one bad file does not cost the others, and
// returns false if any could not be written. The handles stay in open_, so the numbers taken at
// the start remain valid throughout the loop.
bool MountedDevice::WriteOutOpenFiles() {
  bool allWritten = true;
  for (const std::uint64_t handle : open_.Handles()) {
    OpenFile* file = open_.Find(handle);
    if (!file->dirty) continue;
    const int r = WriteBack(*file);
    if (r == 0) {
      Log("wrote " + file->path + ", which was still open");
    } else {
      // Results are negative errno values, while strerror wants the positive number.
      Log("could not write " + file->path + ", which was still open: " + std::strerror(-r));
      allWritten = false;
    }
  }
  return allWritten;
}

}  // namespace vesk::tool::mount
