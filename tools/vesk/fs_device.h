// The file system of one device, for the file commands: the session, the device
// chosen by --rom or --family (else the first with rewritable memory), and the
// library calls the commands share, each failure turned into a ToolFailure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bus_session.h"
#include "command_options.h"
#include "device_choice.h"
#include "fs_paths.h"

namespace vesk::tool {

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
  // A device chosen before, in an earlier session (vesk mount starts one session
  // per operation): made current again without a search.
  FsDevice(const PortChoice& port, const ChosenDevice& device);

  int handle() const { return session_.handle(); }
  unsigned char* stateBuffer() { return session_.stateBuffer(); }
  const ChosenDevice& device() const { return device_; }
  std::string Name() const { return DeviceName(device_.rom); }

  // Throws a ToolFailure "<action> on <device> failed (...)" for a negative result.
  short Check(short result, const std::string& action) const;
  // Ends the session and checks that it ended well (see BusSession::Finish).
  void Finish() { session_.Finish(); }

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
  BusSession session_;
  ChosenDevice device_;
};

// The FileEntry the library takes for a name and extension.
std::array<unsigned char, 40> FileEntryFor(const FsName& name, int extension);

}  // namespace vesk::tool
