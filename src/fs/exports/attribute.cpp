// LkAttribute sets (1 on a file, 2 on a directory) or clears (0) the attribute flag
// of an entry of the current directory. A read-only file cannot be deleted.
#include <array>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/directory.h"
#include "fs/core/entry_update.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"

// Validates the request, finds the entry in the current directory through a scratch handle record,
// and changes one flag bit in its extension byte. The caller's entry supplies just the name and
// extension; the attribute compared is the one in the record after FindEntry.
extern "C" VESK_EXPORT short VESK_API LkAttribute(int session, unsigned char* stateBuffer, short attribute,
                                                  unsigned char* entry) {
  using namespace vesk::fs;
  using namespace vesk::fs::device_layout;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  if (entry == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(entry);
  if (!ValidateName(file.name())) return VESK_FS_BAD_NAME;
  const std::uint8_t extension = file.extension() & kExtensionMask;
  // A directory accepts 0 or 2 and any other extension 0 or 1, so 2 on a file is refused.
  const short allowedSet = extension == kDirectoryExtension ? kAttributeDirectory : kAttributeReadOnlyFile;
  if (attribute != kAttributeNone && attribute != allowedSet) return VESK_FS_BAD_OPERATION;

  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  std::array<std::uint8_t, vesk::layout::kHandleRecordSize> scratch{};
  const HandleRecord record(scratch.data());
  StartRecord(record, file.name(), extension);
  const short found = FindEntry(session, stateBuffer, checked.spec, static_cast<std::uint8_t>(directory), record);
  if (found < 0) return found;
  // Repeating a call that already took effect ends here without an update.
  if (record.attribute() == attribute) return VESK_OK;
  return UpdateEntry(session, stateBuffer, record, [attribute](std::uint8_t* slot) {
    if (attribute != kAttributeNone) {
      // Setting and clearing touch the flag alone; the other bits of the byte keep their values.
      slot[kEntryExtension] |= kAttributeFlag;
    } else {
      slot[kEntryExtension] &= static_cast<std::uint8_t>(~kAttributeFlag);
    }
  });
}
