// LkCreateFile reserves a handle for a file that does not exist yet and reports how
// many bytes may be written through it. Nothing is written to the device: the file
// comes into being when LkWriteFile gives it its content.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"

namespace vesk::fs {
namespace {

constexpr std::size_t kRawPageImage = 40;
constexpr std::size_t kExtraBytesInImage = 32;
constexpr std::size_t kExtraByteCount = 8;
constexpr unsigned kMinTopPages = 3;

bool OpenUnderSameName(PortStateBlock port, const std::uint8_t* name, std::uint8_t extension) {
  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    const HandleRecord record = Handle(port, h);
    if (!record.inUse()) continue;
    bool same = (record.extension() & device_layout::kExtensionMask) == extension;
    for (unsigned i = 0; i < kNameLength && same; ++i) same = (record.name()[i] & 0x7F) == (name[i] & 0x7F);
    if (same) return true;
  }
  return false;
}

// A one-page special file takes its page among the top pages of the device, never
// one promised to another open special file.
short ChooseSpecialPage(std::int32_t session, std::uint8_t* stateBuffer, const CheckedPort& checked, unsigned self,
                        BitmapCopy& bitmap, FileEntry file) {
  const vesk::DeviceSpec& spec = checked.spec;
  unsigned top = spec.pageCount() / 4;
  if (top < kMinTopPages) top = kMinTopPages;
  for (unsigned page = 0; page + top <= spec.highestDataPage(); ++page) {
    MarkPage(session, stateBuffer, spec, static_cast<std::uint8_t>(page), true, bitmap);
  }
  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    const HandleRecord other = Handle(checked.port, h);
    if (h != self && other.inUse() && IsSpecialFile(other.extension())) {
      MarkPage(session, stateBuffer, spec, other.startPage(), true, bitmap);
    }
  }
  if (FreeBytes(spec, bitmap) < device_layout::kPayload) return VESK_FS_FULL;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  FindFreePages(bitmap, first, second, spec.highestDataPage());
  std::array<std::uint8_t, kRawPageImage> image{};
  const short r = ReadRawPage(session, stateBuffer, image.data(), first);
  if (r < 0) return r;
  file.setStartPage(first);
  Handle(checked.port, self).setStartPage(first);
  std::memcpy(file.extraBytes(), image.data() + kExtraBytesInImage, kExtraByteCount);
  return VESK_OK;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkCreateFile(int session, unsigned char* stateBuffer, short* allowance,
                                                   unsigned char* entry) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  if (entry == nullptr || allowance == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(entry);
  if (!ValidateName(file.name()) || file.extension() > device_layout::kHighestFileExtension) return VESK_FS_BAD_NAME;
  const std::uint8_t extension = file.extension();
  if (!SpecialExtensionAllowed(extension, checked.spec.memoryKind())) return VESK_FS_NOT_ALLOWED;
  if (OpenUnderSameName(checked.port, file.name(), extension)) return VESK_FS_EXISTS;
  const RecordLookup taken = TakeRecordAndLookUp(session, stateBuffer, checked, file.name(), extension);
  if (taken.handle < 0) return taken.handle;
  const short h = taken.handle;
  const HandleRecord record = Handle(checked.port, static_cast<unsigned>(h));
  if (taken.found != VESK_FS_NOT_FOUND) {
    record.release();
    return taken.found >= 0 ? VESK_FS_EXISTS : taken.found;
  }
  // FindEntry leaves a record it did not match as it was: start page 0, page count 0.
  record.setOpened(false);
  BitmapCopy bitmap{};
  const short read = ReadBitmap(session, stateBuffer, checked.spec, bitmap);
  if (read < 0) {
    record.release();
    return read;
  }
  if (IsSpecialFile(extension)) {
    const short chosen = ChooseSpecialPage(session, stateBuffer, checked, static_cast<unsigned>(h), bitmap, file);
    if (chosen < 0) {
      record.release();
      return chosen;
    }
    *allowance = device_layout::kPayload;
    return h;
  }
  short free = FreeBytes(checked.spec, bitmap);
  // One page stays kept for a new directory page, should the entry need one.
  if (free > device_layout::kPayload) free = static_cast<short>(free - device_layout::kPayload);
  *allowance = free;
  return h;
}
