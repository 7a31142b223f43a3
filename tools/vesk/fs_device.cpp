/*
 * Gives the file commands one object for a device's file system, built on a session it owns or
 * borrows. The library works on a current directory kept with the session, so callers use Enter
 * first and then List, FileLength or ReadFile on names in that directory. Results pass through
 * Check, which turns a negative one into an exception and tells a device that was never formatted
 * from a damaged one. The Try functions and ChangeDirectory return the library's result instead,
 * for callers that decide themselves.
 */
#include "fs_device.h"

#include <cstring>

#include "device_speed.h"
#include "extension_rules.h"
#include "result_codes.h"
#include "memory_kinds.h"
#include "memory_reader.h"
#include "output_format.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr int kPathBufferSize = VESK_PATH_BUFFER_SIZE;
// More entries than any device can hold: a listing that goes on is damage.
constexpr int kMaxListed = 4 * 256 + 2;

// This is the test handed to the device choice and it covers packet-writable kinds only; the
// constructor below accepts EPROM kinds as well.
bool HoldsFileSystem(const FamilyInfo& family) { return family.known && IsPacketWritableKind(family.memoryKind); }

}  // namespace

// Bytes 0 to 3 take the name and byte 4 the extension; the rest stays zero.
std::array<unsigned char, 40> FileEntryFor(const FsName& name, int extension) {
  std::array<unsigned char, 40> entry{};
  std::memcpy(entry.data(), name.data(), name.size());
  entry[4] = static_cast<unsigned char>(extension);
  return entry;
}

// The members are initialised in the order of their declaration: the session must exist before
// session_ refers to it, and session_ before a device is chosen on it. Reordering the declarations
// would break this.
FsDevice::FsDevice(const DeviceOptions& options)
    : ownSession_(std::in_place, ToPortChoice(options.port)),
      session_(*ownSession_),
      device_(ChooseDevice(session_, ToDeviceChoice(options),
                           {"device with rewritable memory for a file system", HoldsFileSystem})) {
  if (!device_.family.known) throw ToolFailure(Name() + ": its family is not in the family table");
  if (!IsPacketWritableKind(device_.family.memoryKind) && !IsEpromKind(device_.family.memoryKind)) {
    throw ToolFailure(Name() + ": " +
                      (device_.family.memoryKind == 0 ? std::string("the device has no memory")
                                                      : MemoryKindWord(device_.family.memoryKind) +
                                                            " memory holds no file system"));
  }
}

// ownSession_ stays empty, so the caller's session must outlive this object. The memory kind is
// not tested here.
FsDevice::FsDevice(BusSession& session, const ChosenDevice& device) : session_(session), device_(device) {}

FsDevice::FsDevice(const PortChoice& port, const ChosenDevice& device)
    : ownSession_(std::in_place, port), session_(*ownSession_), device_(device) {
  session_.SelectDevice(device_.rom);
  // The speed comes after the selection, and the stored device takes the value that ResumeSpeed
  // returns.
  device_.speed = ResumeSpeed(session_, device_);
}

short FsDevice::Check(short result, const std::string& action) {
  // Asked first, because a blank device also shows up as damaged. If page 0 is not blank,
  // RequireFormatted returns and the ordinary failure below applies. Zero and positive results go
  // back to the caller unchanged.
  if (result == VESK_FS_DAMAGED) RequireFormatted();
  if (result < 0) throw ResultFailure(action + " on " + Name(), result, ResultGroup::FileSystem);
  return result;
}

void FsDevice::RequireFormatted() {
  if (NeverFormatted()) throw ToolFailure(Name() + ": not formatted (vesk format makes one)");
}

bool FsDevice::NeverFormatted() {
  MemoryImage page;
  try {
    page = ReadMemory(session_, device_, MemoryArea::Data, {0, 1}, false);
  } catch (const ToolFailure&) {
    return false;  // unreadable: not known to be blank
  }
  // Tested before front(), which needs at least one byte. As with a failed read, the answer is
  // false when blankness cannot be shown.
  if (page.bytes.empty()) return false;
  const std::uint8_t first = page.bytes.front();
  if (first != 0x00 && first != 0xFF) return false;
  for (std::uint8_t b : page.bytes) {
    if (b != first) return false;
  }
  return true;
}

void FsDevice::CheckNewFileExtension(int extension, const std::string& pathText) const {
  const std::string refusal = ExtensionRefusalOn(extension, device_.family.memoryKind);
  if (!refusal.empty()) throw ToolFailure(Name() + ": " + pathText + ": " + refusal);
}

// The buffer holds the number of directories, a backslash and then four bytes for each name: two
// names lie at 2 to 5 and 6 to 9, and ten end at byte 41. The length is not tested here, so the
// caller has to keep to the limit. An empty list names the root.
short FsDevice::ChangeDirectory(const std::vector<FsName>& directories) {
  std::array<unsigned char, kPathBufferSize> path{};
  path[0] = static_cast<unsigned char>(directories.size());
  path[1] = '\\';
  for (std::size_t i = 0; i < directories.size(); ++i) std::memcpy(path.data() + 2 + 4 * i, directories[i].data(), 4);
  return LkChangeDirectory(handle(), stateBuffer(), VESK_DIRECTORY_SET, path.data());
}

void FsDevice::Enter(const std::vector<FsName>& directories, const std::string& pathText) {
  // Paths that users write are checked by the parser; deeper ones come from a walk of
  // the device, whose directories then form a loop.
  if (directories.size() > 10) {
    throw ToolFailure(Name() + ": the file system is damaged: " + pathText +
                      " lies deeper than 10 levels (a directory contains itself)");
  }
  const short r = ChangeDirectory(directories);
  // Handled ahead of Check so that a missing directory is named plainly instead of as a failed
  // library call.
  if (r == VESK_FS_PATH_NOT_FOUND) throw ToolFailure(Name() + ": no directory " + JoinPath(directories));
  Check(r, "entering " + JoinPath(directories));
}

// The listing is collected in full before it is returned, so callers may open files or change
// directory while they go through the entries.
std::vector<ListedEntry> FsDevice::List() {
  std::vector<ListedEntry> entries;
  std::array<unsigned char, 40> entry{};
  short r = Check(LkFirstFile(handle(), stateBuffer(), entry.data()), "listing the directory");
  for (int listed = 0; r > 0; ++listed) {
    // The limit is 4 x 256 + 2 = 1026. It stops a listing whose chain runs in a circle.
    if (listed > kMaxListed) throw ToolFailure(Name() + ": the directory listing does not end; the device is damaged");
    ListedEntry e;
    std::memcpy(e.name.data(), entry.data(), 4);
    e.extension = entry[4];
    e.startPage = entry[5];
    e.pageCount = entry[6];
    e.attribute = entry[7];
    // Only "." and ".." are dropped; a directory named ".A" has another second character and is
    // kept.
    const bool dotEntry = e.IsDirectory() && e.name[0] == '.' && (e.name[1] == ' ' || e.name[1] == '.');
    if (!dotEntry) entries.push_back(e);
    r = Check(LkNextFile(handle(), stateBuffer(), entry.data()), "listing the directory");
    if (r == VESK_FS_ENTRY_FOUND) break;  // the listing started over
  }
  return entries;
}

short FsDevice::TryFileLength(const FsName& name, int extension, const char*& what) {
  auto entry = FileEntryFor(name, extension);
  what = "opening ";
  const short h = LkOpenFile(handle(), stateBuffer(), entry.data());
  if (h < 0) return h;
  what = "reading ";
  // A null buffer with length -1 asks for the length without transferring content. The file is
  // closed before the result is looked at, so a failed read does not keep the handle open.
  const short length = LkReadFile(handle(), stateBuffer(), h, nullptr, -1);
  LkCloseFile(handle(), stateBuffer(), h);
  return length;
}

short FsDevice::TryReadFile(const FsName& name, int extension, std::vector<std::uint8_t>& content, const char*& what) {
  auto entry = FileEntryFor(name, extension);
  what = "opening ";
  const short h = LkOpenFile(handle(), stateBuffer(), entry.data());
  if (h < 0) return h;
  what = "reading ";
  // The largest file a device can hold, and the 8 extra bytes of a special file.
  content.assign(256 * 28 + 8, 0);
  const short length = LkReadFile(handle(), stateBuffer(), h, content.data(), static_cast<short>(content.size()));
  LkCloseFile(handle(), stateBuffer(), h);
  // The buffer is cut from 7176 bytes to what was read, or to nothing after a failed read. When
  // the open fails, the function has returned earlier and content is untouched.
  content.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return length;
}

int FsDevice::FileLength(const FsName& name, int extension) {
  const char* what = "";
  const short length = TryFileLength(name, extension, what);
  return Check(length, what + EntryText(name.data(), extension));
}

std::vector<std::uint8_t> FsDevice::ReadFile(const FsName& name, int extension, const std::string& pathText) {
  std::vector<std::uint8_t> content;
  const char* what = "";
  const short length = TryReadFile(name, extension, content, what);
  // Only a not-found from the open means that the file is missing; the same result from the read
  // goes to Check. The text is compared, not the pointer.
  if (length == VESK_FS_NOT_FOUND && std::string(what) == "opening ") throw ToolFailure(Name() + ": no file " + pathText);
  Check(length, what + pathText);
  return content;
}

}  // namespace vesk::tool
