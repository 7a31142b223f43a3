/*
 * Builds the 32 bytes a page will hold once programmed, and recognizes such bytes in a page read
 * back. PacketInImage rebuilds the packet with PacketImage and compares, so both directions share
 * one layout. EntryImage uses it for packet entries too.
 */
#include "fs/pending/page_image.h"

#include <cstring>

#include "bus/crc.h"

namespace vesk::fs {

PageImage PacketImage(std::uint8_t page, std::uint8_t length, const std::uint8_t* data) {
  PageImage image{};
  image.fill(kUnprogrammedByte);
  image[0] = length;
  if (length != 0) std::memcpy(image.data() + 1, data, length);
  // The CRC covers the length byte and the data. With 29 data bytes it lands in bytes 30 and 31,
  // the last of the page.
  const std::uint16_t crc = static_cast<std::uint16_t>(~crc::Crc16(image.data(), length + 1u, page));
  image[length + 1u] = static_cast<std::uint8_t>(crc & 0xFF);
  image[length + 2u] = static_cast<std::uint8_t>(crc >> 8);
  return image;
}

bool IsBlankImage(const std::uint8_t* image) {
  for (unsigned i = 0; i < kImageBytes; ++i) {
    if (image[i] != kUnprogrammedByte) return false;
  }
  return true;
}

int PacketInImage(std::uint8_t page, const std::uint8_t* image, std::uint8_t* dataOut) {
  const std::uint8_t length = image[0];
  // Checked before building: a blank page has length 0xFF, which would overrun the image.
  if (length > entry_layout::kDataBytes) return -1;
  const PageImage expected = PacketImage(page, length, image + 1);
  if (std::memcmp(expected.data(), image, length + 3u) != 0) return -1;
  if (length != 0) std::memcpy(dataOut, image + 1, length);
  return length;
}

bool EntryImage(const PageEntry& entry, std::uint8_t page, PageImage& image) {
  switch (entry.status()) {
    case EntryStatus::kPacket:
    case EntryStatus::kTerminated:
      if (entry.length() > entry_layout::kDataBytes) return false;
      image = PacketImage(page, entry.length(), entry.data());
      return true;
    case EntryStatus::kAddFileBytes:
      image.fill(kUnprogrammedByte);
      std::memcpy(image.data() + 1, entry.data(), entry_layout::kDataBytes);
      return true;
    default: return false;
  }
}

}  // namespace vesk::fs
