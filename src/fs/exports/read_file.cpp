// LkReadFile: the whole content of a file opened with LkOpenFile, into the caller's
// buffer. One-page special files also deliver their page's 8 extra bytes after the
// data. A size of −1 asks for the length alone.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/add_file_chain.h"
#include "fs/core/bitmap.h"
#include "fs/core/file_chain.h"
#include "fs/core/handles.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"

namespace vesk::fs {
namespace {

constexpr std::size_t kRawPageImage = 40;
constexpr std::size_t kExtraBytesInImage = 32;
constexpr int kExtraByteCount = 8;

// An append-only file of an EPROM device: raw pages, data in bytes 1..28, the next
// page in byte 29 (0xFF: the last). Bounded by the device's page count.
short ReadAddFile(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                  std::uint8_t* buffer, int size) {
  BitmapCopy inUse{};
  const short bitmap = ReadBitmap(session, stateBuffer, spec, inUse);
  if (bitmap < 0) return bitmap;
  int count = 0;
  const short r = WalkAddFilePages(session, stateBuffer, spec, record.startPage(),
                                   [&](std::uint8_t page, const RawPageImage& image) -> short {
                                     // A link to a free page ends the file: the program pass
                                     // marks a page in use before it links it, so such a link
                                     // was cut off on its way from 0xFF to its page.
                                     if (page != record.startPage() && !PageInUse(inUse, page)) return VESK_NONE;
                                     // A length-only read (size kNoCopy) copies nothing.
                                     if (size != kNoCopy) {
                                       if (count + device_layout::kPayload > size) return VESK_FS_BUFFER_TOO_SMALL;
                                       std::memcpy(buffer + count, image.data() + kAddFileFirstPosition,
                                                   device_layout::kPayload);
                                     }
                                     count += device_layout::kPayload;
                                     return VESK_OK;
                                   });
  return r < 0 ? r : static_cast<short>(count);
}

short ReadSpecialFile(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                      std::uint8_t* buffer, int size) {
  std::array<std::uint8_t, kRawPageImage> image{};
  const short r = ReadRawPage(session, stateBuffer, image.data(), record.startPage());
  if (r < 0) return r;
  const int length = image[0];
  if (length == 0 || length > device_layout::kMaxPacket || length + kExtraByteCount - 1 > size) {
    return VESK_FS_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer + length - 1, image.data() + kExtraBytesInImage, kExtraByteCount);
  BitmapCopy scratch{};
  return ReadWholeChain(session, stateBuffer, spec, buffer, record.startPage(), record.pageCount(), size, scratch, ChainPages::kIgnore);
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkReadFile(int session, unsigned char* stateBuffer, short handle,
                                                 unsigned char* buffer, short size) {
  using namespace vesk::fs;
  // Changes nothing on the device (read_only_call.h).
  const ReadOnlyCall readOnly;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckRead);
  if (checked.result != VESK_OK) return checked.result;
  if (handle < 0 || handle >= static_cast<short>(handle_layout::kCallerHandles)) return VESK_FS_BAD_HANDLE;
  const HandleRecord record = Handle(checked.port, static_cast<unsigned>(handle));
  if (!record.inUse()) return VESK_FS_HANDLE_NOT_IN_USE;
  if (!record.opened()) return VESK_FS_WRONG_USE;
  // −1 asks for the length; any other negative size is no buffer at all.
  if (size < kNoCopy || (size != kNoCopy && buffer == nullptr)) return VESK_FS_BUFFER_TOO_SMALL;
  const std::uint8_t extension = record.extension();
  if (extension == device_layout::kAddFileExtension && record.pageCount() == 0) {
    return ReadAddFile(session, stateBuffer, checked.spec, record, buffer, size);
  }
  // A special file's 8 extra bytes need room too, so a length-only read is refused.
  if (IsSpecialFile(extension)) {
    return ReadSpecialFile(session, stateBuffer, checked.spec, record, buffer, size);
  }
  BitmapCopy scratch{};
  return ReadWholeChain(session, stateBuffer, checked.spec, buffer, record.startPage(), record.pageCount(), size, scratch, ChainPages::kIgnore);
}
