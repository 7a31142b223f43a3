/*
 * Crosses off, on a scratch copy of the bitmap, the pages that a directory's chains reach; a page
 * whose bit is already clear ends the check as damage. AccountDirectory walks the packets and
 * hands their slots to AccountEntry, which picks the reader that suits the entry. What was crossed
 * off becomes the result, and on rewritable kinds also a session record that spares a later check
 * the walk.
 */
#include "fs/core/directory_pages.h"

#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/add_file_chain.h"
#include "fs/core/chain_record.h"
#include "fs/core/directory.h"
#include "fs/core/file_chain.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

// Takes the page out of the copy of pages not yet met; false when it was not there
// (free in the bitmap, or met before).
bool Account(BitmapCopy& unmet, std::uint8_t page) {
  if (!PageInUse(unmet, page)) return false;
  ClearPageBit(unmet, page);
  return true;
}

// Declared ahead because the two functions call each other; the nested call passes withEntries
// false, so the recursion ends one directory down.
short AccountEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, const std::uint8_t* slot,
                   BitmapCopy& unmet);

// The directory's own chain, and with `withEntries` the chains of its entries.
short AccountDirectory(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                       std::uint8_t firstPage, BitmapCopy& unmet, bool withEntries) {
  DirectoryWalk walk(session, stateBuffer, spec, firstPage);
  for (;;) {
    const short step = walk.Next();
    if (step < 0) return step;
    if (step == VESK_NONE) return VESK_OK;
    if (!Account(unmet, walk.page())) return VESK_FS_DAMAGED;
    if (!withEntries) continue;
    // The packet's last byte is the continuation pointer, not slot data: a 29-byte first packet
    // yields offsets 7, 14 and 21, and 28 fails the test.
    for (unsigned o = walk.firstSlot(); o + kSlotSize <= static_cast<unsigned>(walk.length() - 1); o += kSlotSize) {
      const short r = AccountEntry(session, stateBuffer, spec, walk.packet() + o, unmet);
      if (r < 0) return r;
    }
  }
}

short AccountEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, const std::uint8_t* slot,
                   BitmapCopy& unmet) {
  const std::uint8_t extension = slot[kEntryExtension] & kExtensionMask;
  const std::uint8_t start = slot[kEntryStartPage];
  if (extension == kDirectoryExtension) return AccountDirectory(session, stateBuffer, spec, start, unmet, false);
  if (slot[kEntryPageCount] == 0) {  // an add file that still grows: raw pages
    return WalkAddFilePages(session, stateBuffer, spec, start, [&](std::uint8_t page, const RawPageImage&) -> short {
      return Account(unmet, page) ? VESK_OK : VESK_FS_DAMAGED;
    });
  }
  // With kNoCopy nothing is written to the output, so it may be null. Success is a byte count,
  // folded here into VESK_OK.
  const short r = ReadWholeChain(session, stateBuffer, spec, nullptr, start, slot[kEntryPageCount], kNoCopy, unmet, ChainPages::kAccount);
  return r < 0 ? r : VESK_OK;
}

}  // namespace

short CheckDirectoryPagesInUse(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                               std::uint8_t directoryPage, const BitmapCopy& bitmap, BitmapCopy& chainPages) {
  const bool recorded = IsRewritableKind(spec.memoryKind());
  RomNumber rom{};
  if (recorded && !vesk::ReadCurrentRom(session, stateBuffer, &rom)) return VESK_FS_NOT_ALLOWED;
  if (recorded && FindChainRecord(session, rom, directoryPage, chainPages)) {
    for (std::size_t i = 0; i < chainPages.size(); ++i) {
      if ((chainPages[i] & ~bitmap[i]) != 0) return VESK_FS_DAMAGED;
    }
    return VESK_OK;
  }
  BitmapCopy unmet = bitmap;
  const short r = AccountDirectory(session, stateBuffer, spec, directoryPage, unmet, true);
  if (r < 0) return r;
  // Bits set before the walk and clear after it: 0x1F with 0x18 left unmet gives 0x07.
  for (std::size_t i = 0; i < chainPages.size(); ++i) chainPages[i] = static_cast<std::uint8_t>(bitmap[i] & ~unmet[i]);
  // Reached only after a complete walk, so a failed check stores no partial record.
  if (recorded) StoreChainRecord(session, rom, directoryPage, chainPages);
  return VESK_OK;
}

}  // namespace vesk::fs
