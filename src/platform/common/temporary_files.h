// The temporary files that a replacement (ReplaceWholeFile) writes beside its
// target, as both platforms' file layers name and clear them.
//
// A temporary file of the target "<folder>/<name>" is "<folder>/.<name>.<pid>.<salt>.<n>.tmp":
// the writer's process id, a random part of the writer process and a counter of
// that process. The process id in the name is what lets a later writer tell the
// file of a writer that was killed part way (its process is gone) from the file of
// a writer still at work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::platform::files::detail {

std::string TemporaryName(const std::string& targetName, std::uint32_t processId, unsigned salt, unsigned counter);

// The writer's process id when `fileName` is the name of a temporary file of
// `targetName`; nothing for any other name.
std::optional<std::uint32_t> TemporaryWriter(const std::string& fileName, const std::string& targetName);

// Removes the temporary files of `targetName` in `folder` whose writers no longer
// run; returns how many. This process's own files and those of running writers
// stay, and so does every other name.
int RemoveTemporariesOfEndedWriters(const std::string& folder, const std::string& targetName);

// Defined by each platform's file layer.
std::uint32_t ThisProcessId();
// False only when no process of that id runs (a process that cannot be looked at
// runs, as far as a caller may know).
bool ProcessRunning(std::uint32_t processId);

}  // namespace vesk::platform::files::detail
