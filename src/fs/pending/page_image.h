// What a page will hold once its job entry is programmed: a packet (length byte, data,
// one's complement of the CRC-16 seeded with the page number, low byte first, the
// rest unprogrammed) or an add-file page (byte 0 unprogrammed, bytes 1..29 from the
// entry's data, bytes 30 and 31 unprogrammed).
#pragma once

#include <array>
#include <cstdint>

#include "dispatch/vesk32.h"
#include "fs/pending/job_area.h"

namespace vesk::fs {

inline constexpr unsigned kImageBytes = VESK_PAGE_SIZE;
inline constexpr std::uint8_t kUnprogrammedByte = 0xFF;
using PageImage = std::array<std::uint8_t, kImageBytes>;

// The packet image of `length` (at most 29) data bytes on `page`.
PageImage PacketImage(std::uint8_t page, std::uint8_t length, const std::uint8_t* data);

// True when every byte of the page image (32 bytes) is unprogrammed: the page holds
// nothing.
bool IsBlankImage(const std::uint8_t* image);

// The packet a raw page image holds when it is a sound one of `page` (length 0 to 29,
// the CRC seeded with the page): its length, the data copied to `dataOut`; -1 when
// the image holds none.
int PacketInImage(std::uint8_t page, const std::uint8_t* image, std::uint8_t* dataOut);

// The image the entry of `page` stands for: statuses 1 and 4 a packet, status 3 an
// add-file page. False for the other statuses, and for a packet longer than 29 bytes.
bool EntryImage(const PageEntry& entry, std::uint8_t page, PageImage& image);

}  // namespace vesk::fs
