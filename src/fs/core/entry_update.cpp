/*
 * Changes one directory entry by reading its packet, letting the caller's function edit the slot
 * in memory, and writing the whole packet back at its old length.
 */
#include "fs/core/entry_update.h"

#include <array>

#include "dispatch/vesk32.h"
#include "fs/core/directory_format.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"

namespace vesk::fs {

using namespace device_layout;

short UpdateEntry(std::int32_t session, std::uint8_t* stateBuffer, HandleRecord record,
                  const std::function<void(std::uint8_t* slot)>& change) {
  std::array<std::uint8_t, kMaxPacket> p{};
  // Written back to the page the directory chain names, where a redirected page's
  // content is reached as well.
  const std::uint8_t page = record.entryPage();
  std::uint8_t readPage = page;
  const short n = ReadPacketRetrying(session, stateBuffer, p.data(), readPage);
  if (n < 0) return n;
  const unsigned offset = record.entryOffset();
  // The slot must end before the pointer byte: with n at 15, offset 7 passes (14 against 14) and
  // offset 14 does not.
  if (!IsDirectoryPacketLength(n) || offset + kSlotSize > static_cast<unsigned>(n - 1)) return VESK_FS_DAMAGED;
  std::uint8_t* slot = p.data() + offset;
  // The attribute flag is masked out on both sides, so a differing flag alone is no mismatch.
  if (!NameMatches(slot + kEntryName, record.name()) ||
      (slot[kEntryExtension] & kExtensionMask) != (record.extension() & kExtensionMask)) {
    return VESK_FS_DAMAGED;
  }
  change(slot);
  return WritePacketRetrying(session, stateBuffer, p.data(), page, static_cast<std::uint8_t>(n));
}

}  // namespace vesk::fs
