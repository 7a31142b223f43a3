// LkFirstFile and LkNextFile: the current directory one entry per call. In a
// sub-directory the listing begins with '.' (the directory itself) and '..' (its
// parent); then the entries follow in chain order. Each delivered entry carries a
// fresh copy of the page bitmap. The listing position lives in the PortStateBlock;
// a device search or ROM change sets it back to 0.
#include <algorithm>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"

namespace vesk::fs {
namespace {

constexpr std::uint8_t kSelfName[kNameLength] = {'.', ' ', ' ', ' '};
constexpr std::uint8_t kParentName[kNameLength] = {'.', '.', ' ', ' '};

std::uint8_t Depth(PortStateBlock port) {
  return std::min<std::uint8_t>(port.directoryDepth(), static_cast<std::uint8_t>(layout::kDirectoryPathEntries));
}

// The '.' or '..' entry: a directory entry of the given path element (none: the root).
short DeliverPathEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                       const std::uint8_t* name, const std::uint8_t* pathEntry, FileEntry out) {
  std::memcpy(out.name(), name, kNameLength);
  out.setExtension(device_layout::kDirectoryExtension);
  out.setStartPage(pathEntry ? pathEntry[path_entry_layout::kStartPage] : 0);
  out.setAttribute(pathEntry ? pathEntry[path_entry_layout::kAttribute] : 0);
  out.setPageCount(0);
  BitmapCopy bitmap{};
  const short r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  std::memcpy(out.bitmap(), bitmap.data(), bitmap.size());
  return VESK_OK;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkFirstFile(int session, unsigned char* stateBuffer, unsigned char* entry) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckRead);
  if (checked.result != VESK_OK) return checked.result;
  if (entry == nullptr) return VESK_NO_SESSION;
  const vesk::PortStateBlock port = checked.port;
  port.setListingPosition(0);
  CurrentDirPage(session, stateBuffer);
  const std::uint8_t depth = Depth(port);
  if (depth > 0) {
    const short r = DeliverPathEntry(session, stateBuffer, checked.spec, kSelfName,
                                     port.directoryPathEntry(depth - 1u), FileEntry(entry));
    if (r < 0) return r;
  } else {
    const short r = EntryByIndex(session, stateBuffer, checked.spec, 1, FileEntry(entry));
    if (r == VESK_FS_NOT_FOUND) return VESK_NONE;
    if (r < 0) return r;
  }
  port.setListingPosition(1);
  return VESK_FS_ENTRY_FOUND;
}

extern "C" VESK_EXPORT short VESK_API LkNextFile(int session, unsigned char* stateBuffer, unsigned char* entry) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const vesk::PortStateBlock port = ValidPort(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  if (port.listingPosition() == 0) return LkFirstFile(session, stateBuffer, entry);
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckRead);
  if (checked.result != VESK_OK) return checked.result;
  if (entry == nullptr) return VESK_NO_SESSION;
  CurrentDirPage(session, stateBuffer);
  const std::uint8_t depth = Depth(port);
  const std::uint8_t position = port.listingPosition();
  if (depth > 0 && position == 1) {
    const std::uint8_t* parent = depth >= 2 ? port.directoryPathEntry(depth - 2u) : nullptr;
    const short r = DeliverPathEntry(session, stateBuffer, checked.spec, kParentName, parent, FileEntry(entry));
    if (r < 0) return r;
    port.setListingPosition(2);
    return VESK_OK;
  }
  const int index = depth > 0 ? position - 1 : position + 1;
  const short r = EntryByIndex(session, stateBuffer, checked.spec, index, FileEntry(entry));
  if (r == VESK_FS_NOT_FOUND) {
    port.setListingPosition(0);
    return VESK_NONE;
  }
  if (r < 0) return r;
  // The position is 8 bits: a listing of more than 254 entries starts over.
  port.setListingPosition(static_cast<std::uint8_t>(position + 1));
  return VESK_OK;
}
