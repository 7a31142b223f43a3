// Reading a file's chain of packets, for reading the file and for releasing its
// pages when it is deleted.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"
#include "fs/core/bitmap.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

// The chain reader's "call me again with restart false": a page read failed or gave
// an empty packet and tries are left.
inline constexpr short kChainCallAgain = VESK_FS_NOT_ALLOWED;
inline constexpr int kNoCopy = -1;

// What a chain walk does with the bitmap copy it is given.
enum class ChainPages : std::uint8_t {
  kIgnore,   // reading a file: the bitmap is not consulted
  kRelease,  // deleting: every page must be in use, and is freed with MarkPage
  // Checking before an allocation, on a scratch copy: every page must be in use, and
  // its bit is then cleared, so that a page reached twice (a loop, or a page that
  // two chains share) is damage too.
  kAccount,
};

// Follows the chain from `startPage` (restart true) or from where the last call
// stopped (restart false; the progress lives in the PortStateBlock), copying the
// payload to `output` unless `limit` is kNoCopy, and treating each page in `bitmap`
// as `pages` says. Returns the file's byte count; kChainCallAgain; VESK_FS_DAMAGED
// when one page failed three times, a packet is not a chain packet (each but the last
// carries 28 bytes) or the chain runs past the device's page count or beyond its last
// page, or a page that `pages` needs in use is free in `bitmap`; VESK_FS_BUFFER_TOO_SMALL when the data exceed `limit`; VESK_FS_CHECK_FAILED,
// VESK_FS_BUS_FAILED, VESK_NO_SESSION from the packet reads.
//
// `pageCount` is the number of pages the chain has by its directory entry (0 when
// not known). While the chain has run on from each page to the next so far, each
// read plans the pages still to come as page + 1, page + 2, ... (ReadPagePacketAhead),
// so that a memory kind whose read runs on over the pages delivers several pages an
// exchange; after the first jump the call guesses no more and reads a page an
// exchange. Every page but the one the count calls the last is read whole; the
// last may be read short. The count is only a guess: the chain's own links decide
// which pages are read, and a wrong count costs at most the surplus
// bus/read_ahead.h bounds.
short ReadFileChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                    std::uint8_t startPage, std::uint8_t pageCount, bool restart, int limit, BitmapCopy& bitmap,
                    ChainPages pages);

// Calls ReadFileChain again while it asks for it.
short ReadWholeChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                     std::uint8_t startPage, std::uint8_t pageCount, int limit, BitmapCopy& bitmap, ChainPages pages);

}  // namespace vesk::fs
