// Adding an entry to the end of the current directory, shared by the file writer and
// the add-file writer: the directory's last page is read first; at the end the entry
// goes into that page (or into a new continuation page when it is full), the bitmap
// is written, and last the directory page itself, so that the entry appears in one
// write.
#pragma once

#include <array>
#include <cstdint>

#include "fs/core/bitmap.h"
#include "fs/core/fs_layout.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

struct DirectoryTail {
  std::uint8_t directoryPage = 0;  // the directory's first page
  BitmapCopy checkedBitmap{};      // the bitmap copy as the check found it
  BitmapCopy chainPages{};         // the pages of the directory's chains then
  std::uint8_t page = 0;  // the page the entry goes into (as the directory walk found it)
  std::array<std::uint8_t, device_layout::kMaxPacket> packet{};
  short length = 0;
  bool full() const { return length == device_layout::kMaxPacket; }
};

// Checks that the bitmap copy agrees with the directory that starts at
// `directoryPage` (CheckDirectoryPagesInUse, directory_pages.h), then finds and reads
// its last page. VESK_OK; VESK_FS_DAMAGED for a page of the directory or of its
// chains that the bitmap calls free, or a packet that is not a directory packet;
// read errors.
short ReadDirectoryTail(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                        std::uint8_t directoryPage, const BitmapCopy& bitmap, DirectoryTail& tail);

// Adds the record's entry (its bytes 0..6) behind the tail, writes the bitmap and
// then the tail page; on a rewritable device the session's record of the
// directory's chains (chain_record.h) then gains every page the call took. VESK_OK; VESK_FS_FULL when a new directory page is needed and
// none is free; write errors.
short AppendEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                  DirectoryTail& tail, BitmapCopy& bitmap);

}  // namespace vesk::fs
