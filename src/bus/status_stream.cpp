#include "bus/status_stream.h"

#include "bus/crc.h"
#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"

namespace vesk::generic {
namespace {

constexpr std::uint8_t kStatusRead = 0xAA;
constexpr std::size_t kHeaderBytes = 3;  // command and two address bytes
constexpr std::size_t kCrcBytes = 2;
constexpr std::size_t kPageSlots = kStatusPageBytes + kCrcBytes;

bool Crc16Holds(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const MemoryExchange& block,
                std::size_t from, std::size_t count) {
  port.setRunningCrc16(0);
  return FeedRunningCrc16(session, stateBuffer, block.Bytes(from), count) == crc::kCrc16Residue;
}

}  // namespace

short ReadStatusStream(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                       std::uint8_t* out) {
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != 1) return r;
  if (out == nullptr) return VESK_NO_SESSION;
  DeviceMemory memory;
  if (CheckDeviceMemory(session, stateBuffer, CheckMode::Read, &memory) != 1) return VESK_BUS_NOT_ALLOWED;
  RomNumber rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  if (memory.memoryKind != memory_kind::kEpromRedirectionByte && memory.memoryKind != memory_kind::kEpromReadAsKind3) {
    return VESK_BUS_NOT_ALLOWED;
  }
  if (count == 0 || first + count - 1 > memory.highestStatusPage) return VESK_BUS_DEVICE_FAILED;

  MemoryExchange block(session, stateBuffer, port);
  if (const short r = block.Select(Selection::ByRule, rom, memory.overdriveCapable); r != 1) return r;
  const TargetAddress address = StatusPageAddress(first);
  block.Append(kStatusRead);
  block.Append(address.low);
  block.Append(address.high);
  block.Append(kReadSlot, count * kPageSlots);
  const short exchanged = block.Exchange();
  if (exchanged < 0) return exchanged;

  if (block.At(1) != address.low || block.At(2) != address.high) return VESK_BUS_CHECK_FAILED;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t from = i == 0 ? 0 : kHeaderBytes + i * kPageSlots;
    const std::size_t length = i == 0 ? kHeaderBytes + kPageSlots : kPageSlots;
    if (!Crc16Holds(session, stateBuffer, port, block, from, length)) return VESK_BUS_CHECK_FAILED;
  }
  for (unsigned i = 0; i < count; ++i) {
    for (unsigned j = 0; j < kStatusPageBytes; ++j) out[i * kStatusPageBytes + j] = block.At(kHeaderBytes + i * kPageSlots + j);
  }
  return static_cast<short>(count * kStatusPageBytes);
}

}  // namespace vesk::generic
