/*
 * Holds the open files under handles counted up from 1, so walking the map backwards meets the
 * newest first. Operations on a path or directory ask here for what the device does not show yet.
 * The pointers handed out point into the map and hold until that handle is removed.
 */
#include "mount/open_files.h"

namespace vesk::tool::mount {

namespace {
constexpr int kAddFileExtension = 100;
}  // namespace

bool OpenFile::IsAddFile() const { return mapped.leaf && mapped.leaf->extension == kAddFileExtension; }

std::uint64_t OpenFiles::Add(OpenFile file) {
  const std::uint64_t handle = next_++;
  files_.emplace(handle, std::move(file));
  return handle;
}

OpenFile* OpenFiles::Find(std::uint64_t handle) {
  const auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

void OpenFiles::Remove(std::uint64_t handle) { files_.erase(handle); }

std::vector<OpenFile*> OpenFiles::ForPath(const std::string& path) {
  std::vector<OpenFile*> found;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    // An unlinked file keeps its handle but no longer answers for its path.
    if (it->second.path == path && !it->second.unlinked) found.push_back(&it->second);
  }
  return found;
}

std::vector<const OpenFile*> OpenFiles::PendingIn(const std::vector<FsName>& directories) const {
  std::vector<const OpenFile*> found;
  for (const auto& [handle, file] : files_) {
    // The comparison is with the whole directory path, so files in subdirectories are not
    // included.
    if (!file.onDevice && !file.unlinked && file.mapped.directories == directories) found.push_back(&file);
  }
  return found;
}

std::vector<std::uint64_t> OpenFiles::Handles() const {
  std::vector<std::uint64_t> handles;
  for (const auto& [handle, file] : files_) handles.push_back(handle);
  return handles;
}

}  // namespace vesk::tool::mount
