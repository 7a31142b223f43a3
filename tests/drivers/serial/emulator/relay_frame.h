// How a relay hands the bytes of a line to a far end in another program: each
// chunk of bytes read from the line goes out as one message, with the line frame
// the bytes were sent in (which the far end cannot see from where it sits).
//
//   offset  size  field
//   0       1     0xA5
//   1       4     rate in Bd, little-endian
//   5       1     bit 0: 8 data bits; bit 1: parity; bit 2: two stop bits
//   6       2     number of bytes that follow, little-endian
//   8       n     the bytes
//
// The far end's echoes come back as they are, without a header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "line_answerer.h"

namespace vser::emulator::relay {

inline constexpr std::uint8_t kMagic = 0xA5;
inline constexpr std::size_t kHeaderSize = 8;
using Header = std::array<std::uint8_t, kHeaderSize>;

inline Header EncodeHeader(const LineFrame& frame, std::size_t count) {
  Header h{};
  h[0] = kMagic;
  for (int i = 0; i < 4; ++i) h[1 + i] = static_cast<std::uint8_t>(frame.baud >> (8 * i));
  h[5] = static_cast<std::uint8_t>((frame.eightDataBits ? 1 : 0) | (frame.parity ? 2 : 0) | (frame.twoStopBits ? 4 : 0));
  h[6] = static_cast<std::uint8_t>(count & 0xFF);
  h[7] = static_cast<std::uint8_t>(count >> 8);
  return h;
}

// False when the bytes are not a header.
inline bool DecodeHeader(const Header& h, LineFrame& frame, std::size_t& count) {
  if (h[0] != kMagic || (h[5] & ~7u) != 0) return false;
  frame.baud = 0;
  for (int i = 0; i < 4; ++i) frame.baud |= static_cast<unsigned>(h[1 + i]) << (8 * i);
  frame.eightDataBits = (h[5] & 1) != 0;
  frame.parity = (h[5] & 2) != 0;
  frame.twoStopBits = (h[5] & 4) != 0;
  count = static_cast<std::size_t>(h[6]) | (static_cast<std::size_t>(h[7]) << 8);
  return true;
}

}  // namespace vser::emulator::relay
