// LkDirectoryMR makes (operation 0) or removes (operation 1) a sub-directory of the
// current directory, through the directory record (handle record 4) and the file
// write and delete with the internal-call flag set.
#include <array>
#include <cstring>

#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "fs/core/directory.h"
#include "fs/core/directory_format.h"
#include "fs/core/fs_layout.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr short kMake = 0;
constexpr short kRemove = 1;
constexpr std::uint8_t kRootName[kNameLength] = {'R', 'O', 'O', 'T'};

// Runs a file call with the internal-call flag set, and clears it again.
template <typename Call>
short Internally(PortStateBlock port, Call call) {
  // The flag lives in the port state, so it outlasts the call unless cleared. While it is set,
  // LkWriteFile accepts the directory record as a handle and LkDeleteFile accepts the directory
  // extension; both refuse them otherwise.
  port.setInternalCall(1);
  const short r = call();
  port.setInternalCall(0);
  return r;
}

// Writes only the new directory's control entry; LkWriteFile picks the page, adds the entry to the
// parent and updates the bitmap.
short MakeDirectory(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const DeviceSpec& spec,
                    std::uint8_t parent, HandleRecord record) {
  // The path entries in use are 0 to depth - 1, so a directory made at the limit would have no
  // entry left for it.
  if (port.directoryDepth() >= layout::kDirectoryPathEntries) return VESK_FS_TOO_DEEP;
  const short found = FindEntry(session, stateBuffer, spec, parent, record);
  if (found >= 0) return VESK_FS_EXISTS;
  // Only a search that ran to its end proves the name unused; a failed read must not pass for
  // that.
  if (found != VESK_FS_NOT_FOUND) return found;
  std::array<std::uint8_t, kSlotSize> control{kControlMark0, kControlMark1};
  if (parent == 0) {
    std::memcpy(control.data() + kParentName, kRootName, kNameLength);
    control[kParentPage] = 0;
  } else {
    // The last path entry in use is the current directory, the parent of the new one: at depth 2,
    // entry 1. The root has no entry, hence the fixed name above.
    const std::uint8_t* element = port.directoryPathEntry(port.directoryDepth() - 1u);
    std::memcpy(control.data() + kParentName, element + path_entry_layout::kName, kNameLength);
    control[kParentPage] = element[path_entry_layout::kStartPage];
  }
  const short r = Internally(port, [&] {
    return LkWriteFile(session, stateBuffer, static_cast<short>(handle_layout::kDirectoryRecord), control.data(),
                       static_cast<short>(kSlotSize));
  });
  // LkWriteFile returns the length written, here kSlotSize, which becomes plain success.
  return r < 0 ? r : VESK_OK;
}

short RemoveDirectory(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const DeviceSpec& spec,
                      std::uint8_t parent, HandleRecord record) {
  const short found = FindEntry(session, stateBuffer, spec, parent, record);
  if (found < 0) return found;
  std::array<std::uint8_t, kMaxPacket> first{};
  std::uint8_t page = record.startPage();
  const short n = ReadPacketRetrying(session, stateBuffer, first.data(), page);
  if (n < 0) return n;
  if (!IsFirstDirectoryPacket(first.data(), n)) return VESK_FS_DAMAGED;
  // An empty directory is what MakeDirectory wrote: one control slot plus a link byte of 0. A
  // longer packet holds entries, and a nonzero link leads to a further directory page.
  if (n != static_cast<short>(kSlotSize + 1) || first[kSlotSize] != 0) return VESK_FS_NOT_EMPTY;
  // LkDeleteFile takes the name and extension from the record and looks the entry up again in a
  // record of its own.
  const short r = Internally(port, [&] { return LkDeleteFile(session, stateBuffer, record.bytes()); });
  return r < 0 ? r : VESK_OK;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkDirectoryMR(int session, unsigned char* stateBuffer, short operation,
                                                    char* name) {
  using namespace vesk::fs;
  const vesk::PortStateBlock port = ValidPort(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_FS_BUS_FAILED;
  if (name == nullptr) return VESK_FS_BAD_NAME;
  auto* bytes = reinterpret_cast<std::uint8_t*>(name);
  if (!ValidateName(bytes)) return VESK_FS_BAD_NAME;
  if (operation != kMake && operation != kRemove) return VESK_FS_BAD_OPERATION;
  vesk::DeviceSpec spec;
  if (vesk::ReadDeviceMemory(session, stateBuffer, &spec) != VESK_OK) return VESK_FS_NOT_ALLOWED;
  const short parent = CurrentDirPage(session, stateBuffer);
  if (parent < 0) return parent;
  const HandleRecord record = Handle(port, handle_layout::kDirectoryRecord);
  // Every return above this line leaves the directory record untouched; from here on, control must
  // reach the release below.
  StartRecord(record, bytes, device_layout::kDirectoryExtension);
  const std::uint8_t directory = static_cast<std::uint8_t>(parent);
  const short r = operation == kMake ? MakeDirectory(session, stateBuffer, port, spec, directory, record)
                                     : RemoveDirectory(session, stateBuffer, port, spec, directory, record);
  // LkWriteFile releases the record only when it succeeds, so the failure paths depend on this
  // release.
  record.release();
  return r;
}
