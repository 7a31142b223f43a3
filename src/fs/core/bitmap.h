// The page bitmap (docs/fs-format.md, "The page bitmap"): read once into a copy at
// the start of an operation, changed only in the copy, written back once at its end.
// Allocation takes the lowest free pages.
#pragma once

#include <array>
#include <cstdint>

#include "fs/core/fs_layout.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

using BitmapCopy = std::array<std::uint8_t, device_layout::kMaxBitmapBytes>;

inline bool PageInUse(const BitmapCopy& bitmap, unsigned page) {
  return (bitmap[page / 8] >> (page % 8) & 1u) != 0;
}
// Clears the page's bit in the copy and nothing else: unlike MarkPage, no program
// job rule applies (for scratch copies of checks, and where the caller has already
// dealt with the job).
inline void ClearPageBit(BitmapCopy& bitmap, unsigned page) {
  bitmap[page / 8] = static_cast<std::uint8_t>(bitmap[page / 8] & ~(1u << (page % 8)));
}

// True when the device keeps its bitmap in the root's control entry: memory kind 5
// always, the other rewritable kinds up to highest data page 32.
bool KeepsLocalBitmap(const DeviceSpec& spec);

// Reads the bitmap from wherever the device keeps it. VESK_OK; VESK_FS_NOT_ALLOWED for a
// kind without a file system; VESK_FS_DAMAGED for a root or bitmap file that breaks the
// format, or (rewritable kinds) a bitmap that calls free the root's page 0 or a page
// of the bitmap file; read errors of the packet I/O.
short ReadBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, BitmapCopy& out);
// Writes the copy back to the same place. VESK_OK; VESK_FS_DAMAGED; VESK_FS_NO_JOB on an
// EPROM device without an open program job; read and write errors of the packet I/O.
// Each packet of a two-packet bitmap file is written only when its bytes change.
short WriteBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, const BitmapCopy& bitmap);
// Free pages × 28.
short FreeBytes(const DeviceSpec& spec, const BitmapCopy& bitmap);
// Marks the page in use or free in the copy. 0 for a page beyond the device. EPROM
// pages are freed only when the open job releases them.
short MarkPage(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t page, bool used,
               BitmapCopy& bitmap);
// The lowest free page and the next free one after it; outputs for pages not found
// are left as the caller set them.
void FindFreePages(const BitmapCopy& bitmap, std::uint8_t& first, std::uint8_t& second, std::uint8_t highestDataPage);

// The root packet as a bitmap writer leaves it, with the copy in its local bitmap.
void PutLocalBitmap(const DeviceSpec& spec, const BitmapCopy& bitmap, std::uint8_t* rootPacket);

}  // namespace vesk::fs
