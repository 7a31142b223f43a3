// Files that a user names (settings, bus and state files), read and written so that
// a hostile or broken file cannot hang or corrupt anything:
//
//  - reads open without blocking, refuse whatever is not a regular file (a folder,
//    a FIFO, a device, a socket) before any read, and are bounded in size: a file
//    larger than the limit, or one that grows while it is read, is refused whole;
//  - a replacement is written to a temporary file of a unique name in the target's
//    own folder, created exclusively (never through a link planted there), flushed
//    to disk, then renamed over the target: a reader sees the old file or the new
//    one, never part of either, and a failed replacement leaves the old file as it
//    was. A path that is a symbolic link is followed to the file it names, which is
//    the one replaced (the link stays a link); on POSIX the replacement keeps the
//    mode bits of the file it replaces (the set-id bits aside);
//  - the temporary file of a writer killed part way stays behind; the name holds
//    the writer's process id, so that a later writer removes it once that process
//    no longer runs;
//  - a lock file beside a shared file lets processes take turns at a
//    read-modify-write; a lock not had within the wait is reported, never waited
//    for without end.
//
// Every failure comes with a sentence that names the file and what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::platform::files {

// Identity of a file's current contents (folder entry, size, change time): two
// stamps differ when the file was replaced or written between them.
struct FileStamp {
  bool exists = false;
  std::uint64_t identity = 0;
  std::uint64_t size = 0;
  std::uint64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class ReadStatus {
  Read,        // `bytes` holds the whole file
  Missing,     // there is no such file
  NotRegular,  // a folder, FIFO, device or socket
  TooLarge,    // larger than the limit
  Failed,      // cannot be opened or read, or changed while it was read
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::Failed;
  std::string bytes;
  std::string problem;  // what is wrong, without the path; empty when read
  FileStamp stamp;      // of the very file that was read (taken on the open file)
};

ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes);

// Replaces the file at `path` by `bytes` as described above. False with `problem`
// (a sentence naming the file) when it cannot; the file at `path` is then untouched.
// With `written`, the stamp of the new file (taken on it before it is renamed into
// place, so that no other writer's file can pass for it).
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string* problem,
                      FileStamp* written = nullptr);

FileStamp StampOf(const std::string& path);

// The file that `path` names once the symbolic links it ends in are followed (a
// link to a link on to the end, a relative link taken from the link's own folder).
// A path that is no link, or names nothing, is returned as it is; so is a chain
// of links too long to be anything but a loop.
std::string FollowLinks(const std::string& path);

// Removes the temporary files that replacements of `path` (as FollowLinks resolves
// it) left behind in its folder for writers whose processes have ended; never the
// file of a writer that still runs. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);

// An exclusive lock on `lockPath` (created when missing, never through a link),
// between processes. Not reentrant: one holder per file in a process.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits at most `waitMilliseconds` for the lock. False with `problem` when the
  // lock file cannot be made or another process holds the lock all that time.
  bool Acquire(const std::string& lockPath, std::uint32_t waitMilliseconds, std::string* problem);
  void Release();
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

}  // namespace vesk::platform::files
