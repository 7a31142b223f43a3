// LkReNameFile gives a file opened with LkOpenFile a new name and extension in its
// directory entry. The entry is looked up again by the handle's name in the current
// directory (and must still start at the handle's start page): the page and offset
// found at open time go stale after a delete in the same page, a format or a device
// change, and writing there would corrupt another entry or a pointer. The attribute
// flag is taken from the entry itself, so a read-only file stays read-only.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/directory.h"
#include "fs/core/entry_update.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"

extern "C" VESK_EXPORT short VESK_API LkReNameFile(int session, unsigned char* stateBuffer, short handle,
                                                   unsigned char* entry) {
  using namespace vesk::fs;
  using namespace vesk::fs::device_layout;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  if (handle < 0 || handle >= static_cast<short>(handle_layout::kCallerHandles)) return VESK_FS_BAD_HANDLE;
  const HandleRecord held = Handle(checked.port, static_cast<unsigned>(handle));
  if (entry == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(entry);
  const std::uint8_t newExtension = file.extension();
  const bool toAddFile = newExtension == kAddFileExtension;
  const bool fromAddFile = held.extension() == kAddFileExtension;
  if (!ValidateName(file.name()) || newExtension > kAddFileExtension || toAddFile != fromAddFile) {
    return VESK_FS_BAD_NAME;
  }
  if (!held.inUse()) return VESK_FS_HANDLE_NOT_IN_USE;
  if (!held.opened()) return VESK_FS_NOT_FOUND;

  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  const std::uint8_t dir = static_cast<std::uint8_t>(directory);
  std::array<std::uint8_t, vesk::layout::kHandleRecordSize> scratch{};
  const HandleRecord probe(scratch.data());
  StartRecord(probe, file.name(), newExtension);
  short r = FindEntry(session, stateBuffer, checked.spec, dir, probe);
  if (r >= 0) {
    held.release();
    return VESK_FS_EXISTS;
  }
  if (r != VESK_FS_NOT_FOUND) return r;

  StartRecord(probe, held.name(), held.extension());
  r = FindEntry(session, stateBuffer, checked.spec, dir, probe);
  if (r < 0) return r;
  if (probe.startPage() != held.startPage()) return VESK_FS_NOT_FOUND;
  r = UpdateEntry(session, stateBuffer, probe, [&file, newExtension](std::uint8_t* slot) {
    std::memcpy(slot + kEntryName, file.name(), kNameLength);
    slot[kEntryExtension] = static_cast<std::uint8_t>(newExtension | (slot[kEntryExtension] & kAttributeFlag));
  });
  if (r != VESK_OK) return r;
  held.release();
  return VESK_OK;
}
