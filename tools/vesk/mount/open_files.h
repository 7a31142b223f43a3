// The files the mount has open: their content in memory from open to close, since
// the library reads and writes a file whole. A file opened for writing (or made by
// create) is written back at flush or fsync; until then other operations of the
// mount see it as it is in memory (its size, and a new file's very existence).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mount/mount_names.h"

namespace vesk::tool::mount {

// The largest file any device holds: 256 pages of 28 bytes.
constexpr std::size_t kLargestFile = 256 * 28;

struct OpenFile {
  std::string path;  // CanonicalPath(mapped)
  MountPath mapped;
  std::vector<std::uint8_t> content;   // the file as this mount sees it
  std::vector<std::uint8_t> original;  // add files: what the device held at open
  std::vector<std::uint8_t> appended;  // add files opened with O_APPEND: bytes to append
  bool writable = false;
  bool append = false;
  bool dirty = false;     // content differs from the device's
  bool onDevice = false;  // false: made by create and not written yet
  bool unlinked = false;  // removed while open: never written back
  int error = 0;          // a write that could not be kept (ENOSPC): close reports it

  bool IsAddFile() const;
  std::size_t Size() const { return content.size() + appended.size(); }
};

class OpenFiles {
 public:
  std::uint64_t Add(OpenFile file);
  OpenFile* Find(std::uint64_t handle);
  void Remove(std::uint64_t handle);
  // The open files of that path (all handles), newest first.
  std::vector<OpenFile*> ForPath(const std::string& path);
  // The new files that are not on the device yet, in that directory of the folder.
  std::vector<const OpenFile*> PendingIn(const std::vector<FsName>& directories) const;
  std::vector<std::uint64_t> Handles() const;

 private:
  std::map<std::uint64_t, OpenFile> files_;
  std::uint64_t next_ = 1;
};

}  // namespace vesk::tool::mount
