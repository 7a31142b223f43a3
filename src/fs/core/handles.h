// The port's handle records: 0 to 3 for the caller's files, 4 for the directory
// operations. A record whose first byte is 0 is free.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "fs/core/fs_layout.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

// The lowest free record among 0..3; VESK_FS_NO_FREE_HANDLE when all four are in use.
short FreeHandleSlot(PortStateBlock port);

// True when the extension byte may name a file on a device of the memory kind:
// 100 only on EPROM kinds, 101 only on kind 6, 102 only on kind 10.
bool SpecialExtensionAllowed(std::uint8_t extensionByte, std::uint8_t memoryKind);

// True for the extensions of one-page special files (101, 102).
constexpr bool IsSpecialFile(std::uint8_t extension) {
  return extension == device_layout::kSpecialFileKind6 || extension == device_layout::kSpecialFileKind10;
}

// Fills the record's name and extension from the caller's FileEntry and clears the rest.
void StartRecord(HandleRecord record, const std::uint8_t* name, std::uint8_t extension);

// Frees every caller handle (0..3) that names the file: same name, extension and
// start page.
void ReleaseHandlesOf(PortStateBlock port, const std::uint8_t* name, std::uint8_t extension, std::uint8_t startPage);

// Takes the lowest free caller record for the name and extension and looks them up
// in the current directory. `handle` is the record taken, or the failure (no free
// record, no directory) with no record taken; `found` is FindEntry's result. The
// caller keeps or frees the record.
struct RecordLookup {
  short handle;
  short found;
};
RecordLookup TakeRecordAndLookUp(std::int32_t session, std::uint8_t* stateBuffer, const CheckedPort& checked,
                                 const std::uint8_t* name, std::uint8_t extension);

}  // namespace vesk::fs
