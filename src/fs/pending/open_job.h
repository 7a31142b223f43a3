// Finding the open program job from the file system: a job counts only for the
// device it was made for. A search or selection may make another device current
// while the job stays open; reads and writes on that device must neither see nor
// change the job's pending pages.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"

namespace vesk::fs {

// The job area when the program-job flag is 1 and the port's current device is the
// job's device; none otherwise.
JobArea JobOfCurrentDevice(std::int32_t session, std::uint8_t* stateBuffer);

// Bit `page` of a 32-byte page bitmap (job bitmap, creation bitmap).
inline bool BitmapBit(const std::uint8_t* bitmap, unsigned page) { return (bitmap[page / 8] >> (page % 8) & 1u) != 0; }
inline void SetBitmapBit(std::uint8_t* bitmap, unsigned page) {
  bitmap[page / 8] = static_cast<std::uint8_t>(bitmap[page / 8] | (1u << (page % 8)));
}

}  // namespace vesk::fs
