// Reading a file's chain of packets, for reading the file and for releasing its
// pages when it is deleted.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"
#include "fs/bitmap.h"
#include "fs/fs_session.h"

namespace vesk::fs {

// The chain reader's "call me again with restart false": a page read failed or gave
// an empty packet and tries are left.
inline constexpr short kChainCallAgain = VESK_FS_NOT_ALLOWED;
inline constexpr int kNoCopy = -1;

// Follows the chain from `startPage` (restart true) or from where the last call
// stopped (restart false; the progress lives in the PortStateBlock), copying the
// payload to `output` unless `limit` is kNoCopy, and freeing each page in `bitmap`
// when `release` is set. Returns the file's byte count; kChainCallAgain; VESK_FS_DAMAGED
// when one page failed three times, a packet is not a chain packet (each but the last
// carries 28 bytes) or the chain runs past the device's page count or beyond its last
// page; VESK_FS_BUFFER_TOO_SMALL when the data exceed `limit`; VESK_FS_CHECK_FAILED,
// VESK_FS_BUS_FAILED, VESK_NO_SESSION from the packet reads.
short ReadFileChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                    std::uint8_t startPage, bool restart, int limit, BitmapCopy& bitmap, bool release);

// Calls ReadFileChain again while it asks for it.
short ReadWholeChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                     std::uint8_t startPage, int limit, BitmapCopy& bitmap, bool release);

}  // namespace vesk::fs
