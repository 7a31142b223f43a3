// Consecutive data pages of an EPROM device of kind 3 or 4 read in one access: the
// device's page read (0xA5, address) runs on from page to page, each page its
// redirection byte and CRC-16 (the first page's from the command on), then its 32
// data bytes and their CRC-16. A run of n pages costs one reset and one selection
// instead of n, and the pages' frames are checked as a single page read checks them.
#pragma once

#include <cstdint>

namespace vesk::generic {

inline constexpr unsigned kDataPageBytes = 32;

// Reads `count` data pages from `first` on: their bytes into `out` (32 a page) and
// their redirections into `redirections` (one a page: the page it names, 0 for
// none), no redirection followed. The byte count (32 × count); -200 no block,
// invalid session or null buffer; -1 port not ready; -9 family unknown, device check
// failed, ROM unreadable or a kind without such reads; -4 a count of 0, a page beyond
// the device or LkAccess failed; -7 an echo or a CRC wrong; a negative block-exchange
// result as it is. Nothing is stored unless every page checks.
short ReadDataPageStream(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                         std::uint8_t* out, std::uint8_t* redirections);

}  // namespace vesk::generic
