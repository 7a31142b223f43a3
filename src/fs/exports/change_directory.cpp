// LkChangeDirectory: reads or sets the port's current directory, a path of up to ten
// directory names kept in the PortStateBlock with the device it belongs to.
//
// Path buffer: byte 0 the number of elements n; byte 1 '.' for a path relative to the
// current directory (any other value: from the root; '\' when read); then n elements
// of 4 characters. ". " names the current directory, ".." its parent.
#include <algorithm>
#include <array>
#include <cstring>

#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/directory.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"

namespace vesk::fs {
namespace {

constexpr short kRead = 1;
constexpr short kSet = 0;
constexpr std::uint8_t kRelativeMarker = '.';
constexpr std::uint8_t kReadMarker = '\\';
constexpr std::size_t kPathCount = 0;
constexpr std::size_t kPathMarker = 1;
constexpr std::size_t kPathElements = 2;

struct WorkPath {
  std::uint8_t depth = 0;
  std::array<std::uint8_t, layout::kDirectoryPathEntries * layout::kDirectoryPathEntrySize> entries{};
  std::uint8_t* entry(unsigned i) { return entries.data() + layout::kDirectoryPathEntrySize * i; }
};

bool IsParent(const std::uint8_t* e) { return e[0] == '.' && e[1] == '.'; }
bool IsCurrent(const std::uint8_t* e) { return e[0] == '.' && e[1] == ' '; }

short SetDirectory(std::int32_t session, std::uint8_t* stateBuffer, const CheckedPort& checked,
                   const std::uint8_t* path) {
  const PortStateBlock port = checked.port;
  WorkPath work;
  if (path[kPathMarker] == kRelativeMarker) {
    work.depth = port.directoryDepth();
    std::memcpy(work.entries.data(), port.directoryPathEntry(0), work.entries.size());
  }
  const unsigned count = path[kPathCount];
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t* element = path + kPathElements + kNameLength * i;
    if (IsParent(element)) {
      if (work.depth == 0) return VESK_FS_PATH_NOT_FOUND;
      --work.depth;
      continue;
    }
    if (IsCurrent(element)) continue;
    // Deeper than the path can hold: refused as making such a directory is.
    if (work.depth >= layout::kDirectoryPathEntries) return VESK_FS_TOO_DEEP;
    std::array<std::uint8_t, layout::kHandleRecordSize> scratch{};
    const HandleRecord record(scratch.data());
    for (unsigned c = 0; c < kNameLength; ++c) record.name()[c] = UpperName(element[c]);
    record.setExtension(device_layout::kDirectoryExtension);
    const std::uint8_t parent =
        work.depth == 0 ? 0 : work.entry(work.depth - 1u)[path_entry_layout::kStartPage];
    const short found = FindEntry(session, stateBuffer, checked.spec, parent, record);
    if (found == VESK_FS_NOT_FOUND) return VESK_FS_PATH_NOT_FOUND;
    if (found < 0) return found;
    std::uint8_t* target = work.entry(work.depth);
    std::memcpy(target + path_entry_layout::kName, record.name(), kNameLength);
    target[path_entry_layout::kStartPage] = record.startPage();
    target[path_entry_layout::kAttribute] = record.attribute();
    ++work.depth;
  }
  RomNumber rom{};
  if (!vesk::ReadCurrentRom(session, stateBuffer, &rom)) return VESK_FS_NOT_ALLOWED;
  port.setDirectoryDepth(work.depth);
  std::memcpy(port.directoryPathEntry(0), work.entries.data(), work.entries.size());
  std::memcpy(port.pathDevice(), rom.data(), rom.size());
  return VESK_OK;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkChangeDirectory(int session, unsigned char* stateBuffer, short operation,
                                                        unsigned char* path) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckRead);
  if (checked.result != VESK_OK) return checked.result;
  CurrentDirPage(session, stateBuffer);  // back to the root after a device change
  if (path == nullptr) return VESK_FS_PATH_NOT_FOUND;
  if (operation == kRead) {
    const vesk::PortStateBlock port = checked.port;
    const std::uint8_t depth =
        std::min<std::uint8_t>(port.directoryDepth(), static_cast<std::uint8_t>(vesk::layout::kDirectoryPathEntries));
    path[kPathCount] = depth;
    path[kPathMarker] = kReadMarker;
    for (unsigned i = 0; i < depth; ++i) {
      std::memcpy(path + kPathElements + kNameLength * i, port.directoryPathEntry(i) + path_entry_layout::kName,
                  kNameLength);
    }
    return VESK_OK;
  }
  if (operation != kSet) return VESK_FS_PATH_NOT_FOUND;
  return SetDirectory(session, stateBuffer, checked, path);
}
