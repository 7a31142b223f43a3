// LkWriteFile gives a file made by LkCreateFile its whole content in one call: the
// data on the lowest free pages as a chain of packets, then (when the directory's last
// page is full) a new directory page, then the bitmap, and last the directory page
// that gains the entry. Cut off at any point, the device shows the old state, at
// worst with pages marked in use that no entry reaches: cut between the bitmap and
// the directory page, every page of the new file (docs/fs-format.md).
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory.h"
#include "fs/core/directory_append.h"
#include "fs/core/directory_format.h"
#include "fs/core/handles.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr int kChainCalls = 6;

// Lays the data on the lowest free pages, 28 bytes a page. The chunk index lives in
// the PortStateBlock, so a call with restart false retries the chunk that failed; a
// page is marked in use only once its write succeeded, so the retry lands on the same
// page. VESK_OK, VESK_FS_FULL, or the first failing write's result.
short WriteFileChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, PortStateBlock port,
                     const std::uint8_t* data, int length, bool restart, BitmapCopy& bitmap) {
  if (restart) port.setChunkIndex(0);
  const int chunks = length / kPayload + ((length % kPayload != 0 || length == 0) ? 1 : 0);
  std::array<std::uint8_t, kMaxPacket> packet{};
  while (port.chunkIndex() < chunks) {
    const int index = port.chunkIndex();
    int m = length - kPayload * index;
    if (m > kPayload) m = kPayload;
    if (m > 0) std::memcpy(packet.data(), data + kPayload * index, static_cast<std::size_t>(m));
    std::uint8_t p = 0;
    std::uint8_t q = 0;
    FindFreePages(bitmap, p, q, spec.highestDataPage());
    const bool last = index == chunks - 1;
    if (p == 0 || (!last && q == 0)) return VESK_FS_FULL;  // page 0 is never free
    packet[static_cast<std::size_t>(m)] = last ? 0 : q;
    const short r = WritePagePacket(session, stateBuffer, packet.data(), p, static_cast<std::uint8_t>(m + 1));
    if (r != VESK_OK) return r;
    MarkPage(session, stateBuffer, spec, p, true, bitmap);
    port.setChunkIndex(static_cast<std::uint8_t>(index + 1));
  }
  return VESK_OK;
}

short WriteData(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, PortStateBlock port,
                HandleRecord record, const std::uint8_t* data, int length, BitmapCopy& bitmap) {
  if (IsSpecialFile(record.extension())) {
    std::array<std::uint8_t, kMaxPacket> packet{};
    if (length > 0) std::memcpy(packet.data(), data, static_cast<std::size_t>(length));
    const short r = WritePagePacket(session, stateBuffer, packet.data(), record.startPage(),
                                    static_cast<std::uint8_t>(length + 1));
    if (r < 0) return r;
    MarkPage(session, stateBuffer, spec, record.startPage(), true, bitmap);
    return VESK_OK;
  }
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  FindFreePages(bitmap, first, second, spec.highestDataPage());
  record.setStartPage(first);
  short r = VESK_FS_WRITE_FAILED;
  for (int call = 0; call < kChainCalls && r == VESK_FS_WRITE_FAILED; ++call) {
    r = WriteFileChain(session, stateBuffer, spec, port, data, length, call == 0, bitmap);
  }
  return r;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkWriteFile(int session, unsigned char* stateBuffer, short handle,
                                                  unsigned char* data, short length) {
  using namespace vesk::fs;
  using namespace vesk::fs::device_layout;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  const vesk::PortStateBlock port = checked.port;
  const vesk::DeviceSpec& spec = checked.spec;
  const bool internal = port.internalCall() != 0;
  const short highest = internal ? static_cast<short>(handle_layout::kDirectoryRecord)
                                 : static_cast<short>(handle_layout::kCallerHandles - 1);
  if (handle < 0 || handle > highest) return VESK_FS_BAD_HANDLE;
  const HandleRecord record = Handle(port, static_cast<unsigned>(handle));
  if (!record.inUse()) return VESK_FS_HANDLE_NOT_IN_USE;
  if (record.opened()) return VESK_FS_HANDLE_FOR_READING;
  if (record.extension() == kAddFileExtension) return VESK_FS_BAD_OPERATION;
  // A negative length is no content at all; nothing is written for it.
  if (length < 0 || (length > 0 && data == nullptr)) return VESK_FS_BAD_OPERATION;

  BitmapCopy bitmap{};
  short r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  if (IsSpecialFile(record.extension()) && (length > kPayload || PageInUse(bitmap, record.startPage()))) {
    return VESK_FS_FULL;
  }
  int free = FreeBytes(spec, bitmap);
  if (free == 0 || length > free) return VESK_FS_FULL;

  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  DirectoryTail tail;
  r = ReadDirectoryTail(session, stateBuffer, spec, static_cast<std::uint8_t>(directory), bitmap, tail);
  if (r < 0) return r;
  // The directory or the device may have changed since the create: never two
  // entries of one name.
  std::array<std::uint8_t, vesk::layout::kHandleRecordSize> scratch{};
  const HandleRecord probe(scratch.data());
  StartRecord(probe, record.name(), record.extension());
  r = FindEntry(session, stateBuffer, spec, static_cast<std::uint8_t>(directory), probe);
  if (r >= 0) return VESK_FS_EXISTS;
  if (r != VESK_FS_NOT_FOUND) return r;
  if (tail.full()) {
    free -= kPayload;
    if (free <= 0 || length > free) return VESK_FS_FULL;
  }

  r = WriteData(session, stateBuffer, spec, port, record, data, length, bitmap);
  if (r != VESK_OK) return r;
  const int pages = (length + kPayload - 1) / kPayload;
  record.setPageCount(internal ? 0 : static_cast<std::uint8_t>(pages == 0 ? 1 : pages));
  record.setAttribute(0);
  r = AppendEntry(session, stateBuffer, spec, record, tail, bitmap);
  if (r < 0) return r;
  record.release();
  return length;
}
