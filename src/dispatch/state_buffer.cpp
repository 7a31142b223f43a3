/*
 * Maps a session handle to its port's block inside a buffer the caller owns. Slot i and block i
 * belong together, so finding or claiming a slot selects the block. The views point into the
 * buffer and must not outlive it.
 */
#include "dispatch/state_buffer.h"

#include <cstring>

namespace vesk {
namespace {

constexpr std::uint8_t kFreeSlot = 0xFF;

std::uint8_t* PortSlot(std::uint8_t* buffer, std::size_t i) { return buffer + layout::kPortSlots + 2 * i; }

// Everything before the job area becomes 0, every port slot free, then the magic.
void Initialise(std::uint8_t* buffer) {
  std::memset(buffer, 0, layout::kJobArea);
  std::memset(buffer + layout::kPortSlots, kFreeSlot, 2 * layout::kPortSlotCount);
  WriteLe16(buffer + layout::kMagic, layout::kMagicValue);
}

PortStateBlock BlockOfSlot(std::uint8_t* buffer, std::size_t i) {
  return PortStateBlock(buffer + layout::kPortBlocks + layout::kPortBlockSize * i);
}

}  // namespace

PortStateBlock GetPortBlock(std::int32_t session, std::uint8_t* buffer) {
  if (buffer == nullptr) return PortStateBlock();
  if (ReadLe16(buffer + layout::kMagic) != layout::kMagicValue) Initialise(buffer);
  // Handle 0x53 gives type 5, number 3. Found in slot 2 (bytes 7 and 8), it selects the block at
  // byte 35 + 2 * 154 = 343.
  const auto number = static_cast<std::uint8_t>(session & 0x0F);
  const auto type = static_cast<std::uint8_t>((session & 0xF0) >> 4);
  for (std::size_t i = 0; i < layout::kPortSlotCount; ++i) {
    const std::uint8_t* slot = PortSlot(buffer, i);
    if (slot[0] == type && slot[1] == number) return BlockOfSlot(buffer, i);
  }
  // A claimed block is not cleared: it holds what it held since initialisation.
  for (std::size_t i = 0; i < layout::kPortSlotCount; ++i) {
    std::uint8_t* slot = PortSlot(buffer, i);
    // Claiming waits until the whole table has been searched, so a port never gets two slots. Type
    // and number are at most 15 and cannot look like the free mark 0xFF.
    if (slot[0] == kFreeSlot && slot[1] == kFreeSlot) {
      slot[0] = type;
      slot[1] = number;
      return BlockOfSlot(buffer, i);
    }
  }
  return PortStateBlock();
}

std::uint8_t* GetStateBuffer(std::int32_t, std::uint8_t* buffer) { return buffer; }

JobArea GetJobArea(std::int32_t, std::uint8_t* buffer) {
  return buffer == nullptr ? JobArea() : JobArea(buffer + layout::kJobArea);
}

}  // namespace vesk
