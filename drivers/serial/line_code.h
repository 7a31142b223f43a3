// How bus signals travel as UART bytes on the open-drain circuit (README.md).
//
// The UART's transmit line pulls the bus low for every 0 bit it sends, its
// receive line reads the bus back. A byte is sent least significant bit first,
// after a start bit (0) and before a stop bit (1).
//
//   reset:  9600 Bd, 0xF0: start bit and bits 0..3 hold the bus low for 521 us, the
//           reset pulse; bits 4..7 release it, and a presence pulse of the devices
//           pulls some of them low again.
//   slot:   115200 Bd, one byte: the start bit (8.7 us) opens the slot. 0xFF writes a
//           1 or reads a bit; 0x00 holds the line low for the whole slot, a 0.
//           A device that answers 0 holds the line from the start of the slot, so a
//           slot read as 0 echoes its low bits as 0 and its high bits as 1.
//
// Everything here is pure: bytes in, meaning out, the same for the driver and the
// test line emulator.
#pragma once

#include <cstdint>

namespace vser::line {

inline constexpr unsigned kResetRate = 9600;
inline constexpr unsigned kSlotRate = 115200;
inline constexpr std::uint8_t kResetByte = 0xF0;
inline constexpr std::uint8_t kSlotOne = 0xFF;   // write 1, or read
inline constexpr std::uint8_t kSlotZero = 0x00;  // write 0
inline constexpr unsigned kBitsPerUartByte = 10;  // start, 8 data, stop

// Reset echoes and what they mean.
enum class ResetEcho { NoDevice, Presence, Shorted, Impossible };
constexpr ResetEcho ClassifyResetEcho(std::uint8_t echo) {
  if (echo == kResetByte) return ResetEcho::NoDevice;
  if (echo == 0x00) return ResetEcho::Shorted;
  // The master held bits 0..3 low itself; on an open-drain line they cannot read 1.
  if ((echo & 0x0F) != 0) return ResetEcho::Impossible;
  return ResetEcho::Presence;
}

// The bit a slot echo shows: 0 or 1, or -1 when no open-drain line can give that echo
// for the byte sent (the line is noisy or another device answers on it).
constexpr int SlotEchoBit(std::uint8_t sent, std::uint8_t echo) {
  if (sent == kSlotZero) return echo == kSlotZero ? 0 : -1;
  if (sent != kSlotOne) return -1;
  if (echo == kSlotOne) return 1;
  // Held low from the slot start and released once: 1..10..0, low bits first.
  const auto low = static_cast<std::uint8_t>(~echo);
  return (low & static_cast<std::uint8_t>(low + 1)) == 0 ? 0 : -1;
}

constexpr std::uint8_t SlotByte(bool bit) { return bit ? kSlotOne : kSlotZero; }

}  // namespace vser::line
