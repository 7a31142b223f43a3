// One session on the bus for one operation of the mount. The mount holds no session
// between operations, so other programs keep using the port: each operation starts
// a session, makes the mounted device current again (no search: its ROM number is
// known from the start of the mount), does its file calls and ends the session.
// Reads cost bus traffic only where the library's page cache (eight seconds, for the
// whole process) does not hold the pages already.
//
// On an EPROM device a writing operation opens a program job first and programs it
// at Finish(), so that each operation changes the device in one pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs_device.h"
#include "mount/mount_names.h"

namespace vesk::tool::mount {

struct MountTarget {
  PortChoice port;
  ChosenDevice device;
};

// Each call answers 0 or a negative errno; failures of the library are logged.
class OperationSession {
 public:
  // Throws ToolFailure when the port cannot be opened.
  explicit OperationSession(const MountTarget& target);

  FsDevice& fs() { return fs_; }
  bool IsEprom() const;

  // Makes the directory current (from the root).
  int Enter(const std::vector<FsName>& directories);
  // The entries of the current directory, without "." and "..".
  int List(std::vector<ListedEntry>& entries);
  // The entry of that name in the current directory: -ENOENT when there is none,
  // and when the kind (file or directory) differs.
  int Find(const EntryName& name, ListedEntry& found);
  int Length(const ListedEntry& entry, std::size_t& length);
  int Read(const EntryName& name, std::vector<std::uint8_t>& content);

  // A writing operation calls this before its first writing call: on an EPROM
  // device it opens the program job.
  int BeginChange();
  // Programs the job (EPROM), then ends the session and checks that the port
  // driver kept what was written. A writing operation's result.
  int Finish();

 private:
  FsDevice fs_;
  std::string device_;
  bool jobOpen_ = false;
};

}  // namespace vesk::tool::mount
