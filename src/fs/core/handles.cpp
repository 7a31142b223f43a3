/*
 * Manages the port's caller handle records, where a nonzero first byte marks a record as taken.
 * Opening goes through TakeRecordAndLookUp, which picks a slot, finds the current directory, fills
 * the record and searches with it. Since the name's first byte is what marks the slot taken, names
 * must be validated beforehand.
 */
#include "fs/core/handles.h"

#include <cstring>

#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/directory.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"

namespace vesk::fs {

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
    // Other values pass on each kind, 120 included, so the range is not checked here.
    default: return true;
  }
}

void StartRecord(HandleRecord record, const std::uint8_t* name, std::uint8_t extension) {
  // Clearing comes first, so the name must not point into this same record.
  std::memset(record.bytes(), 0, layout::kHandleRecordSize);
  std::memcpy(record.name(), name, kNameLength);
  record.setExtension(extension);
}

void ReleaseHandlesOf(PortStateBlock port, const std::uint8_t* name, std::uint8_t extension, std::uint8_t startPage) {
  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    const HandleRecord record = Handle(port, h);
    // The scan continues after a match because several handles may name one file. Only the
    // record's extension is masked, so the argument must come without flag bits.
    if (record.inUse() && std::memcmp(record.name(), name, kNameLength) == 0 &&
        (record.extension() & device_layout::kExtensionMask) == extension && record.startPage() == startPage) {
      record.release();
    }
  }
}

RecordLookup TakeRecordAndLookUp(std::int32_t session, std::uint8_t* stateBuffer, const CheckedPort& checked,
                                 const std::uint8_t* name, std::uint8_t extension) {
  const short h = FreeHandleSlot(checked.port);
  if (h < 0) return {h, h};
  const short directory = CurrentDirPage(session, stateBuffer);
  // Returning before StartRecord leaves the slot free.
  if (directory < 0) return {directory, directory};
  const HandleRecord record = Handle(checked.port, static_cast<unsigned>(h));
  StartRecord(record, name, extension);
  return {h, FindEntry(session, stateBuffer, checked.spec, static_cast<std::uint8_t>(directory), record)};
}

}  // namespace vesk::fs
