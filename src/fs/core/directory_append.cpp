#include "fs/core/directory_append.h"

#include <cstring>

#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/chain_record.h"
#include "fs/core/directory.h"
#include "fs/core/directory_format.h"
#include "fs/core/directory_pages.h"
#include "fs/core/packet_io.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr std::uint8_t kNewDirectoryPacket = 8;  // one entry and the pointer

}  // namespace

short ReadDirectoryTail(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                        std::uint8_t directoryPage, const BitmapCopy& bitmap, DirectoryTail& tail) {
  // The pages about to be taken must belong to nothing the directory holds.
  const short check = CheckDirectoryPagesInUse(session, stateBuffer, spec, directoryPage, bitmap, tail.chainPages);
  if (check < 0) return check;
  tail.directoryPage = directoryPage;
  tail.checkedBitmap = bitmap;
  const short last = LastDirectoryPage(session, stateBuffer, spec, directoryPage);
  if (last < 0) return last;
  tail.page = static_cast<std::uint8_t>(last);
  std::uint8_t readPage = tail.page;
  tail.length = ReadPacketRetrying(session, stateBuffer, tail.packet.data(), readPage);
  if (tail.length < 0) return tail.length;
  // Appending to a packet of another length would run past the page.
  if (!IsDirectoryPacketLength(tail.length)) return VESK_FS_DAMAGED;
  return VESK_OK;
}

short AppendEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                  DirectoryTail& tail, BitmapCopy& bitmap) {
  std::array<std::uint8_t, kMaxPacket>& p = tail.packet;
  short n = tail.length;
  if (tail.full()) {
    std::uint8_t d = 0;
    std::uint8_t unused = 0;
    FindFreePages(bitmap, d, unused, spec.highestDataPage());
    if (d == 0) return VESK_FS_FULL;
    const std::uint8_t saved = record.bytes()[kSlotSize];
    record.bytes()[kSlotSize] = 0;  // the new page's continuation pointer
    const short r = WritePacketRetrying(session, stateBuffer, record.bytes(), d, kNewDirectoryPacket);
    record.bytes()[kSlotSize] = saved;
    if (r < 0) return r;
    MarkPage(session, stateBuffer, spec, d, true, bitmap);
    p[kMaxPacket - 1] = d;
  } else {
    const std::uint8_t pointer = p[static_cast<std::size_t>(n - 1)];
    std::memcpy(p.data() + n - 1, record.bytes(), kSlotSize);
    p[static_cast<std::size_t>(n - 1 + kSlotSize)] = pointer;
    n = static_cast<short>(n + kSlotSize);
  }

  if (tail.page == 0 && (p[kRootFlags] & kLocalBitmapFlag) != 0) {
    PutLocalBitmap(spec, bitmap, p.data());
  } else {
    const short r = WriteBitmap(session, stateBuffer, spec, bitmap);
    if (r < 0) return r;
  }
  const short written = WritePacketRetrying(session, stateBuffer, p.data(), tail.page, static_cast<std::uint8_t>(n));
  if (written < 0 || !IsRewritableKind(spec.memoryKind())) return written;
  // The tail's write dropped the record; the pages taken since the check (the new
  // chain and a new directory page) are the directory's now.
  RomNumber rom{};
  if (!vesk::ReadCurrentRom(session, stateBuffer, &rom)) return written;
  BitmapCopy pages = tail.chainPages;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i] = static_cast<std::uint8_t>(pages[i] | (bitmap[i] & ~tail.checkedBitmap[i]));
  }
  StoreChainRecord(session, rom, tail.directoryPage, pages);
  return written;
}

}  // namespace vesk::fs
