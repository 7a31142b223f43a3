// The file system of one device, for the file commands: the session, the device
// chosen by --rom or --family (else the first with rewritable memory), and the
// library calls the commands share, each failure turned into a ToolFailure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus_session.h"
#include "command_options.h"
#include "device_choice.h"
#include "fs_paths.h"

namespace vesk::tool {

// The largest file any device can hold: 28 bytes in each page but the root's.
// Local input beyond it is refused before a device is touched.
constexpr std::size_t kLargestFileBytes = 255 * 28;

struct ListedEntry {
  FsName name;
  int extension = 0;  // 127: a directory
  int startPage = 0;
  int pageCount = 0;
  int attribute = 0;  // 1 read-only file, 2 flagged directory
  bool IsDirectory() const { return extension == 127; }
};

class FsDevice {
 public:
  explicit FsDevice(const DeviceOptions& options);
  // The file system of a device that another command chose on its own session (the
  // raw writes, which look at the file system before they write); the session stays
  // the caller's to finish.
  FsDevice(BusSession& session, const ChosenDevice& device);
  // A device chosen before, in an earlier session (vesk mount starts one session
  // per operation): made current again without a search, at the speed it was
  // chosen at.
  FsDevice(const PortChoice& port, const ChosenDevice& device);

  int handle() const { return session_.handle(); }
  BusSession& session() { return session_; }
  unsigned char* stateBuffer() { return session_.stateBuffer(); }
  const ChosenDevice& device() const { return device_; }
  std::string Name() const { return DeviceName(device_.rom); }

  // Ends the session and checks that what the commands changed was kept: a driver
  // that saves device memory (the simulator's bus file) says here when it could not,
  // and a ToolFailure with its reason follows. Every command that changes a device
  // calls it before it reports success; the later calls of this object fail.
  void Finish() { session_.Finish(); }

  // Throws a ToolFailure "<action> on <device> failed (...)" for a negative result;
  // a file system that the library finds damaged on a device that was never
  // formatted is reported as "not formatted (vesk format makes one)" instead.
  short Check(short result, const std::string& action);

  // Throws "not formatted" when the device was never formatted (see NeverFormatted);
  // for the commands that read the pages themselves.
  void RequireFormatted();
  // Page 0, where every file system keeps its root, is blank as a new or wiped
  // device leaves it: every byte 0x00 (rewritable memory) or 0xFF (EPROM). A page 0
  // with anything else on it is a file system, whole or damaged.
  bool NeverFormatted();

  // Throws a ToolFailure naming the extension rule when this device may not hold a
  // new file of this extension.
  void CheckNewFileExtension(int extension, const std::string& pathText) const;

  // Makes the directory current (absolute); throws when it does not exist.
  void Enter(const std::vector<FsName>& directories, const std::string& pathText);
  // The same without a failure of its own: the library's result (at most ten
  // directories).
  short ChangeDirectory(const std::vector<FsName>& directories);
  // The entries of the current directory, without "." and "..".
  std::vector<ListedEntry> List();
  // A file's length in bytes (opens and closes it).
  int FileLength(const FsName& name, int extension);
  // The whole content of a file of the current directory.
  std::vector<std::uint8_t> ReadFile(const FsName& name, int extension, const std::string& pathText);

  // The two above without a failure of their own: the library's result of the open
  // or the read (negative), else the length; `what` says which call failed.
  short TryFileLength(const FsName& name, int extension, const char*& what);
  short TryReadFile(const FsName& name, int extension, std::vector<std::uint8_t>& content, const char*& what);

 private:
  std::optional<BusSession> ownSession_;  // empty when the session is borrowed
  BusSession& session_;
  ChosenDevice device_;
};

// The FileEntry the library takes for a name and extension.
std::array<unsigned char, 40> FileEntryFor(const FsName& name, int extension);

}  // namespace vesk::tool
