// LkOpenFile gives a handle for reading a file of the current directory; LkCloseFile
// gives a handle back. Neither writes to the device.
#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/directory.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"

// The session, device, name and extension checks come before TakeRecordAndLookUp, so a refusal by
// any of them takes no handle. On success the caller gets the index of the handle record, which
// LkReadFile, LkReNameFile and LkCloseFile accept.
extern "C" VESK_EXPORT short VESK_API LkOpenFile(int session, unsigned char* stateBuffer, unsigned char* entry) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckRead);
  if (checked.result != VESK_OK) return checked.result;
  if (entry == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(entry);
  // Only the extension bits count for the range check and the lookup; other bits the caller left
  // in the byte are masked off.
  const std::uint8_t extension = file.extension() & device_layout::kExtensionMask;
  if (!ValidateName(file.name()) || extension > device_layout::kHighestFileExtension) return VESK_FS_BAD_NAME;
  if (!SpecialExtensionAllowed(file.extension(), checked.spec.memoryKind())) return VESK_FS_NOT_ALLOWED;
  const RecordLookup taken = TakeRecordAndLookUp(session, stateBuffer, checked, file.name(), extension);
  if (taken.handle < 0) return taken.handle;
  const HandleRecord record = Handle(checked.port, static_cast<unsigned>(taken.handle));
  // The record is already taken when the lookup fails, so it has to be given back here; otherwise
  // each failed open would use up one of the caller's handles.
  if (taken.found < 0) {
    record.release();
    return taken.found;
  }
  // LkReadFile and LkReNameFile test this flag: a handle in use without it gets VESK_FS_WRONG_USE
  // from the one and VESK_FS_NOT_FOUND from the other.
  record.setOpened(true);
  return taken.handle;
}

// ValidPort replaces CheckPort here: giving a handle back changes only its record, so no device
// check is run.
extern "C" VESK_EXPORT short VESK_API LkCloseFile(int session, unsigned char* stateBuffer, short handle) {
  using namespace vesk::fs;
  const vesk::PortStateBlock port = ValidPort(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  if (handle < 0 || handle >= static_cast<short>(handle_layout::kCallerHandles)) return VESK_FS_BAD_HANDLE;
  const HandleRecord record = Handle(port, static_cast<unsigned>(handle));
  // A handle that is not in use gets the same answer as one out of range, unlike in LkReadFile,
  // which has a separate code for it.
  if (!record.inUse()) return VESK_FS_BAD_HANDLE;
  record.release();
  return VESK_OK;
}
