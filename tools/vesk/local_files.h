// Local files that the commands read and write, named by the user: "-" is standard
// input or output; anything else must be a regular file (a folder, FIFO, device or
// socket is refused before a byte moves, and is opened without blocking, so that a
// FIFO with no writer cannot hold the tool). Reads are bounded: at most one byte
// more than the caller can use is read, so that /dev/zero on standard input or a
// huge file costs no more than that. Every failure names the file and carries the
// system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::tool {

// An existing local folder.
bool IsLocalFolder(const std::string& name);

// "-": standard input or output.
bool IsStandardStream(const std::string& name);
// "standard input" for "-", else the name.
std::string LocalInputName(const std::string& name);

struct LocalInput {
  std::vector<std::uint8_t> bytes;  // the whole content, unless tooLarge
  bool tooLarge = false;            // it holds more than the maximum
};

// Reads the local file (or standard input) `name`: at most `maximum` bytes, else
// tooLarge. Throws a ToolFailure "cannot read NAME: REASON" when it cannot be read.
LocalInput ReadLocalFile(const std::string& name, std::size_t maximum);

// The same for content that goes onto a device's file system: a ToolFailure
// "NAME: too large for the device" beyond `maximum`.
std::vector<std::uint8_t> ReadLocalFileForDevice(const std::string& name, std::size_t maximum);

// Writes `bytes` as the local file `name` ("-": standard output). A folder named as
// the target receives the file under `nameInFolder`, as cp does; a symbolic link is
// written through to its target. The file is replaced whole (a failed write leaves
// the old one as it was). Returns the path written ("-" for standard output); throws
// a ToolFailure "cannot write NAME: REASON".
std::string WriteLocalFile(const std::string& name, const std::vector<std::uint8_t>& bytes,
                           const std::string& nameInFolder);

}  // namespace vesk::tool
