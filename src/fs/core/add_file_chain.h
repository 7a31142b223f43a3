// The raw pages of an add file that still grows (docs/fs-format.md, "Add files"),
// walked from its start page along the links in byte 29, as a reader sees them.
#pragma once

#include <array>
#include <cstdint>

#include "dispatch/vesk32.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/pending/add_file_pages.h"

namespace vesk::fs {

// A raw page image as ReadRawPage fills it.
using RawPageImage = std::array<std::uint8_t, 40>;

// Calls `visit(page, image)` for each page of the chain. No link (0xFF), the link 0
// of a page already completed as a packet, or a link beyond the device ends the
// chain. A negative result of `visit` ends the walk with that result, VESK_NONE ends
// it before that page with VESK_OK. VESK_OK after the last page; VESK_FS_DAMAGED when
// the chain has more pages than the device (a loop); read errors of ReadRawPage.
template <typename Visit>
short WalkAddFilePages(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t start,
                       Visit visit) {
  RawPageImage image{};
  std::uint8_t page = start;
  for (unsigned visited = 0; visited < spec.pageCount(); ++visited) {
    const short r = ReadRawPage(session, stateBuffer, image.data(), page);
    if (r < 0) return r;
    const short v = visit(page, image);
    if (v < 0) return v;
    if (v == VESK_NONE) return VESK_OK;
    const std::uint8_t next = image[kAddFileLink];
    if (next == kNoLink || next == 0 || next > spec.highestDataPage()) return VESK_OK;
    page = next;
  }
  return VESK_FS_DAMAGED;
}

}  // namespace vesk::fs
