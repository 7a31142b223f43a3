// Reading a device's memory for vesk dump, whatever its memory kind:
//  - one stream where the kind's read command runs on over the pages: one reset,
//    the selection (0x55 and the ROM number), the read command with the address,
//    then read slots until the last byte, moved by the block exchanges (LkBlockIO
//    for the first block, LkBlockStream for the rest). NVRAM kind 1 and EEPROM kinds
//    5 and 7 (which the page read does not cover) send their bytes raw with 0xF0,
//    without CRC; EPROM kind 2 (0xC3), kinds 3 and 4 (0xA5, with each page's
//    redirection byte) and kinds 6 and 8 (0xA5, kind 6 with each page's extra bytes)
//    send a CRC with each page, checked here with the library's LkCRC (the frames
//    are those of the library's table, family/memory_protocol.h);
//  - page reads (LkExtendedReadPage) for the other kinds whose pages the library
//    reads with their checks: data pages of kinds 9 and 10 and the status pages of
//    the EPROM kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bus_session.h"
#include "bus_time.h"
#include "device_choice.h"

namespace vesk::tool {

enum class MemoryArea { Data, Status };

enum class ReadMethod {
  Pages,   // one checked page read per page
  Stream,  // one read command for the whole range
  None,    // the area cannot be read (no memory, no status memory, unknown family)
};

ReadMethod ReadMethodFor(const FamilyInfo& family, MemoryArea area);

// The pages of an area and their length.
int PageCountOf(const FamilyInfo& family, MemoryArea area);
int PageLengthOf(const FamilyInfo& family, MemoryArea area);

// What a page read gives besides the bytes of memory.
struct PageNote {
  int page = 0;
  std::vector<std::uint8_t> extra;  // the 8 extra bytes of kinds 6 and 10
  int redirectedTo = 0;             // EPROM data page redirected to this page (0: not)
};

struct MemoryImage {
  int firstAddress = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<PageNote> notes;  // pages with extra bytes or a redirection
  bool checked = false;         // the bytes came with the device's CRCs
};

struct PageRange {
  int first = 0;
  int count = 0;
};

// Reads the pages of the range from the current device (ChooseDevice made it
// current). Throws ToolFailure, naming the library's result, when a read fails;
// ReadMethodFor must not be None.
MemoryImage ReadMemory(BusSession& session, const ChosenDevice& device, MemoryArea area, PageRange range,
                       bool progressAllowed);

// Bus time of reading the range with the area's method, for the progress bar and
// the figures of the documentation.
double EstimatedReadSeconds(const FamilyInfo& family, MemoryArea area, PageRange range, BusSpeed speed);

}  // namespace vesk::tool
