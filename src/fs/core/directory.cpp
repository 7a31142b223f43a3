#include "fs/core/directory.h"

#include <cstring>

#include "dispatch/vesk32.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory_format.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"

namespace vesk::fs {

using namespace device_layout;

DirectoryWalk::DirectoryWalk(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                             std::uint8_t firstPage)
    : session_(session), stateBuffer_(stateBuffer), spec_(spec), next_(firstPage) {}

short DirectoryWalk::Next() {
  if (done_) return VESK_NONE;
  if (visited_ >= spec_.pageCount() || next_ > spec_.highestDataPage()) return VESK_FS_DAMAGED;
  if (visited_ > 0) previous_ = page_;
  page_ = next_;
  if (visited_ == 0) previous_ = page_;
  // The walk keeps the page the chain names: continuation pointers name it, and a
  // write to it reaches a redirected page's content all the same.
  std::uint8_t readPage = page_;
  const short length = ReadPacketRetrying(session_, stateBuffer_, packet_.data(), readPage);
  if (length == 0) return VESK_FS_DAMAGED;
  if (length < 0) return length;
  ++visited_;
  length_ = length;
  if (firstPacket() ? !IsFirstDirectoryPacket(packet_.data(), length) : !IsDirectoryPacketLength(length)) {
    return VESK_FS_DAMAGED;
  }
  next_ = continuation();
  if (next_ == 0) done_ = true;
  return VESK_OK;
}

unsigned DirectoryWalk::firstSlot() const { return FirstSlotOffset(firstPacket()); }
unsigned DirectoryWalk::entries() const { return EntriesIn(length_, firstPacket()); }

short FindEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t directoryPage,
                HandleRecord record) {
  DirectoryWalk walk(session, stateBuffer, spec, directoryPage);
  for (;;) {
    const short step = walk.Next();
    if (step < 0) return step;
    if (step == VESK_NONE) return VESK_FS_NOT_FOUND;
    for (unsigned o = walk.firstSlot(); o + kSlotSize <= static_cast<unsigned>(walk.length() - 1); o += kSlotSize) {
      const std::uint8_t* slot = walk.packet() + o;
      if (!NameMatches(slot + kEntryName, record.name())) continue;
      if ((slot[kEntryExtension] & kExtensionMask) != (record.extension() & kExtensionMask)) continue;
      record.setExtension(slot[kEntryExtension] & kExtensionMask);
      record.setStartPage(slot[kEntryStartPage]);
      record.setPageCount(slot[kEntryPageCount]);
      record.setAttribute(AttributeOf(slot[kEntryExtension]));
      record.setEntryPage(walk.page());
      record.setEntryOffset(static_cast<std::uint8_t>(o));
      record.setPreviousPage(walk.previousPage());
      return walk.page();
    }
  }
}

namespace {

// The listing's copy of the bitmap into FileEntry bytes 8 to 39; left as they were
// when the bitmap cannot be read.
short FillListedBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, FileEntry out) {
  BitmapCopy bitmap{};
  const short r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r >= 0) std::memcpy(out.bitmap(), bitmap.data(), bitmap.size());
  return r;
}

}  // namespace

short EntryByIndex(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, int index,
                   FileEntry out) {
  out.bytes()[file_entry_layout::kName] = 0;
  if (index < 1) return VESK_FS_NOT_FOUND;
  const short start = CurrentDirPage(session, stateBuffer);
  if (start < 0) return start;
  DirectoryWalk walk(session, stateBuffer, spec, static_cast<std::uint8_t>(start));
  unsigned passed = 0;
  for (;;) {
    const short step = walk.Next();
    if (step < 0) return step;
    if (step == VESK_NONE) {
      // The end of the listing carries the bitmap too, so that an empty directory
      // tells the free space.
      FillListedBitmap(session, stateBuffer, spec, out);
      return VESK_FS_NOT_FOUND;
    }
    const unsigned held = walk.entries();
    if (passed + held < static_cast<unsigned>(index)) {
      passed += held;
      continue;
    }
    const std::uint8_t* slot = walk.packet() + walk.firstSlot() + kSlotSize * (index - passed - 1);
    std::memcpy(out.name(), slot + kEntryName, kNameLength);
    out.setExtension(slot[kEntryExtension] & kExtensionMask);
    out.setStartPage(slot[kEntryStartPage]);
    out.setPageCount(slot[kEntryPageCount]);
    out.setAttribute(AttributeOf(slot[kEntryExtension]));
    const short r = FillListedBitmap(session, stateBuffer, spec, out);
    // The library never stores a name that begins with the zero byte, but devices
    // written elsewhere may hold one. In the root's first packet (page 0) such an
    // entry ends the listing; anywhere else it is delivered as it stands.
    if (slot[kEntryName] == 0 && walk.page() == 0) return VESK_FS_NOT_FOUND;
    if (r < 0) return r;
    return walk.page();
  }
}

short LastDirectoryPage(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                        std::uint8_t directoryPage) {
  DirectoryWalk walk(session, stateBuffer, spec, directoryPage);
  for (;;) {
    const short step = walk.Next();
    if (step < 0) return step;
    if (step == VESK_NONE) return VESK_FS_DAMAGED;
    if (walk.length() < kMaxPacket || walk.continuation() == 0) return walk.page();
  }
}

}  // namespace vesk::fs
