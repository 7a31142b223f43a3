// Checks and helpers of directory packets (docs/fs-format.md, "Directories"): lengths
// of 7 × slots + 1, the control entry's mark, slot positions.
#pragma once

#include <cstdint>

#include "fs/core/fs_layout.h"

namespace vesk::fs {

// A directory packet's length: 1 to 4 slots and the continuation pointer.
constexpr bool IsDirectoryPacketLength(short length) {
  return length >= 8 && length <= device_layout::kMaxPacket && (length - 1) % 7 == 0;
}

// The first packet of a directory: a directory length and the control mark 0xAA 0x00.
inline bool IsFirstDirectoryPacket(const std::uint8_t* packet, short length) {
  return IsDirectoryPacketLength(length) && packet[0] == device_layout::kControlMark0 &&
         packet[1] == device_layout::kControlMark1;
}

// Offset of the first directory entry in a packet: the first packet begins with
// the control entry.
constexpr unsigned FirstSlotOffset(bool firstPacket) { return firstPacket ? device_layout::kSlotSize : 0u; }

// Entries held by a directory packet of the length.
constexpr unsigned EntriesIn(short length, bool firstPacket) {
  return static_cast<unsigned>(length - 1) / device_layout::kSlotSize - (firstPacket ? 1u : 0u);
}

}  // namespace vesk::fs
