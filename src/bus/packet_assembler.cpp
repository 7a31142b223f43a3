/*
 * Rebuilds one packet from page data handed in one page at a time, keeping the length, the running
 * CRC and the count of bytes taken between calls. The object serves a single packet, and its pages
 * must come in order, each once.
 */
#include "bus/packet_assembler.h"

#include "bus/crc.h"
#include "dispatch/vesk32.h"
#include "family/memory_protocol.h"

namespace vesk {

namespace {
constexpr std::uint8_t kLongPacket = 255;  // length byte: a second length byte follows
constexpr std::size_t kCrcBytes = 2;
}  // namespace

PacketAssembler::PacketAssembler(std::uint16_t firstPage, short lengthLimit, unsigned char* buffer)
    : lengthLimit_(lengthLimit), buffer_(buffer), crc_(firstPage) {}

// The second byte counts only after 255: a first byte of 5 gives 1 + 5 + 2 = 8, while 255 and 10
// give 269, cut to 32.
std::size_t PacketAssembler::BytesOnFirstPage(const std::uint8_t* firstBytes) {
  const std::size_t lengthBytes = firstBytes[0] == kLongPacket ? 2 : 1;
  const std::size_t length = firstBytes[0] + (lengthBytes == 2 ? firstBytes[1] : 0);
  const std::size_t bytes = lengthBytes + length + kCrcBytes;
  return bytes < memory_protocol::kPageBytes ? bytes : memory_protocol::kPageBytes;
}

std::optional<short> PacketAssembler::TakePage(const std::uint8_t* pageBytes) {
  constexpr std::size_t kPageBytes = memory_protocol::kPageBytes;
  std::size_t next = 0;
  if (!started_) {
    started_ = true;
    length_ = pageBytes[0];
    next = 1;
    if (length_ == kLongPacket) {
      length_ += pageBytes[1];
      next = 2;
    }
    crc_ = crc::Crc16(pageBytes, next, crc_);
    if (length_ > static_cast<std::size_t>(VESK_MAX_PACKET)) return VESK_BUS_DEVICE_FAILED;
    // The sign is tested first, as a negative limit cast to size_t would become huge and refuse
    // nothing.
    if (lengthLimit_ < 0 || length_ > static_cast<std::size_t>(lengthLimit_)) return VESK_BUS_PACKET_TOO_LONG;
  }
  // For a length of 40 the first page gives 31 of the 42 bytes and the second the other 11.
  const std::size_t wanted = length_ + kCrcBytes - taken_;
  const std::size_t here = kPageBytes - next < wanted ? kPageBytes - next : wanted;
  for (std::size_t i = 0; i < here; ++i) {
    if (taken_ + i < length_) buffer_[taken_ + i] = pageBytes[next + i];
  }
  crc_ = crc::Crc16(pageBytes + next, here, crc_);
  taken_ += here;
  if (taken_ < length_ + kCrcBytes) return std::nullopt;
  if (crc_ != crc::kCrc16Residue) return VESK_BUS_DEVICE_FAILED;
  return static_cast<short>(length_);
}

}  // namespace vesk
