// Consecutive status pages of an EPROM device read in one access: the device's
// status read (0xAA, address) runs on from page to page, each page's 8 bytes followed
// by their own CRC-16 (the first page's CRC also covers the command and address), so
// a run of n pages costs one reset and one selection instead of n.
#pragma once

#include <cstdint>

namespace vesk::generic {

inline constexpr unsigned kStatusPageBytes = 8;

// Reads `count` status pages from `first` on into `out` (8 bytes a page). Kinds 3
// and 4 only. The byte count (8 × count); -200 no block, invalid session or null
// buffer; -1 port not ready; -9 family unknown, device check failed, ROM unreadable
// or a kind without such reads; -4 a page beyond the highest status page or a count
// of 0, LkAccess failed; -7 an echo or a page's CRC wrong; a negative block-exchange
// result as it is. Nothing is stored in `out` unless every page checks.
short ReadStatusStream(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                       std::uint8_t* out);

}  // namespace vesk::generic
