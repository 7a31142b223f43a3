// Assembles one packet from the data bytes of the pages it lies on, page by page,
// without touching the bus: the reader hands it each page's 32 data bytes as they
// come out of the device's stream, and it takes the length (one byte, or 255 and a
// second byte added), stores the data in the caller's buffer and runs the packet's
// CRC-16 from the first page number over the length, the data and the two CRC
// bytes, which must then leave the residue 0xB001.
//
// The length is checked before a byte is stored: above 508 the packet is damaged
// (-4), above the caller's limit it is refused (-5). Nothing beyond the first L
// bytes of the buffer is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk {

// Bytes a packet read clocks first where it may stop at the packet's end: the
// length byte and the two CRC bytes of the shortest packet (two length bytes and
// the first data byte of a long one).
inline constexpr std::size_t kShortestPacket = 3;

class PacketAssembler {
 public:
  // `buffer` takes the data; `lengthLimit` below 0 refuses every packet.
  PacketAssembler(std::uint16_t firstPage, short lengthLimit, unsigned char* buffer);

  // Takes the 32 data bytes of the next page. Empty while the packet runs on into
  // the following page; else the packet's length L, or -4 (length above 508, CRC
  // wrong) or -5 (length above the limit).
  std::optional<short> TakePage(const std::uint8_t* pageBytes);

  // How many bytes of its first page a packet covers (length, data and CRC, at most
  // a page), from the page's first kShortestPacket bytes.
  static std::size_t BytesOnFirstPage(const std::uint8_t* firstBytes);

  // The packet's CRC-16 so far (from the first page number; the residue once the
  // packet is complete and sound).
  std::uint16_t crc() const { return crc_; }

 private:
  short lengthLimit_;
  unsigned char* buffer_;
  std::uint16_t crc_;
  bool started_ = false;
  std::size_t length_ = 0;
  std::size_t taken_ = 0;  // data and CRC bytes taken so far
};

}  // namespace vesk
