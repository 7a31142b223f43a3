/*
 * Manages the handle records in the port's state block: finding a free one, filling it and
 * releasing those of a given file. The in-use flag alone decides whether a slot is free.
 */
#include "fs/handles.h"

#include <cstring>

#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/names.h"

namespace vesk::fs {

// The lowest free index wins, so a released handle number is soon given out again. The slot is not
// reserved here; it stays free until its record is marked in use.
short FreeHandleSlot(PortStateBlock port) {
  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    if (!Handle(port, h).inUse()) return static_cast<short>(h);
  }
  return VESK_FS_NO_FREE_HANDLE;
}

bool SpecialExtensionAllowed(std::uint8_t extensionByte, std::uint8_t memoryKind) {
  switch (extensionByte) {
    case device_layout::kAddFileExtension: return IsEpromKind(memoryKind);
    case device_layout::kSpecialFileKind6: return memoryKind == memory_kind::kNvramExtraBytes;
    case device_layout::kSpecialFileKind10: return memoryKind == memory_kind::kNvramErasedScratchpad;
    default: return true;
  }
}

// Zeroing the whole record first keeps start page, page count and flags of an earlier use from
// surviving. LkReNameFile also uses this on a scratch record as a search key.
void StartRecord(HandleRecord record, const std::uint8_t* name, std::uint8_t extension) {
  std::memset(record.bytes(), 0, layout::kHandleRecordSize);
  std::memcpy(record.name(), name, kNameLength);
  record.setExtension(extension);
}

// The loop runs on after a match because several handles may refer to the same file. The record's
// extension is masked before the comparison, so `extension` must come without flag bits.
void ReleaseHandlesOf(PortStateBlock port, const std::uint8_t* name, std::uint8_t extension, std::uint8_t startPage) {
  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    const HandleRecord record = Handle(port, h);
    if (record.inUse() && std::memcmp(record.name(), name, kNameLength) == 0 &&
        (record.extension() & device_layout::kExtensionMask) == extension && record.startPage() == startPage) {
      record.release();
    }
  }
}

}  // namespace vesk::fs
