// Writing files of a device's file system for the commands that create, replace or
// move them (put, put --force, put -r, mv). Each works in the current directory of
// the device (FsDevice::Enter) and, on EPROM, inside the command's program job.
#pragma once

#include <cstdint>
#include <vector>

#include "fs_device.h"
#include "fs_paths.h"

namespace vesk::tool {

// Creates the file (named by the leaf of `path`) in the current directory and writes
// `data`. Throws a ToolFailure that names the path: it exists already, the extension
// does not suit the device, the data do not fit (with the bytes free).
void WriteNewFile(FsDevice& fs, const FsPath& path, const std::vector<std::uint8_t>& data);

// Replaces the file's content, or writes it when there is none (put --force). A
// read-only file is refused before anything is written. On EPROM the delete and the
// write go into the command's one program job, so the device shows the old file or
// the new one. On a rewritable device the new content is written first under a
// temporary name (~Vnn with the same extension), then the old file is deleted and
// the new one renamed: a failed write leaves the old file as it was, and an
// interruption between the delete and the rename leaves the new content under the
// temporary name (the message names it).
void ReplaceFile(FsDevice& fs, const FsPath& path, const std::vector<std::uint8_t>& data);

// Makes the directory `directories` (from the root). With `parents`, each missing
// directory on the way is made and one that exists is fine (mkdir -p); without, the
// parent must exist and the directory must not. Returns whether it made the last
// one. Throws a ToolFailure naming the directory that failed.
bool MakeDirectory(FsDevice& fs, const std::vector<FsName>& directories, bool parents);

// The entry of a file in the current directory, if there is one.
std::optional<ListedEntry> FindEntry(FsDevice& fs, const FsName& name, int extension);

}  // namespace vesk::tool
