#include "fs/core/directory_pages.h"

#include "dispatch/vesk32.h"
#include "fs/core/add_file_chain.h"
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
  const short r = ReadWholeChain(session, stateBuffer, spec, nullptr, start, kNoCopy, unmet, ChainPages::kAccount);
  return r < 0 ? r : VESK_OK;
}

}  // namespace

short CheckDirectoryPagesInUse(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                               std::uint8_t directoryPage, const BitmapCopy& bitmap) {
  BitmapCopy unmet = bitmap;
  return AccountDirectory(session, stateBuffer, spec, directoryPage, unmet, true);
}

}  // namespace vesk::fs
