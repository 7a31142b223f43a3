/*
 * Reads a run of status pages in one bus exchange. After the entry checks it builds a single block
 * from the selection, command, address and read slots, exchanges it, checks the echoed address and
 * each page's CRC, and only then copies the data out.
 */
#include "bus/status_stream.h"

#include "bus/frame_checks.h"
#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/memory_protocol.h"

namespace vesk::generic {
namespace {

using namespace memory_protocol;

constexpr std::size_t kHeaderBytes = 3;  // command and two address bytes
constexpr std::size_t kCrcBytes = 2;
constexpr std::size_t kPageSlots = kStatusPageBytes + kCrcBytes;

}  // namespace

short ReadStatusStream(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                       std::uint8_t* out) {
  PortStateBlock port;
  DeviceSpec memory;
  RomNumber rom;
  if (const short r = PageReadEntry(session, stateBuffer, out, &port, &memory, &rom); r != VESK_OK) return r;
  // Only the status frame that runs on with a CRC-16 per page (kinds 3 and 4).
  const PageFrame& frame = ReadFramesOf(memory.memoryKind()).statusPage;
  if (frame.shape != PageShape::EchoedCrc16 || frame.dataBytes != kStatusPageBytes) return VESK_BUS_NOT_ALLOWED;
  // A count of 0 needs its own test: with first 1 the sum would be 0 and pass. With first 2 and
  // count 3 the last page is 4.
  if (count == 0 || first + count - 1 > memory.highestStatusPage()) return VESK_BUS_DEVICE_FAILED;

  MemoryExchange block(session, stateBuffer, port);
  const Address address = AddressOf(frame.address, first);
  if (const short r = block.OpenRead(rom, memory.overdriveCapable(), frame.command, address); r != VESK_OK) return r;
  block.Append(kReadSlot, count * kPageSlots);
  const short exchanged = block.Exchange();
  if (exchanged < 0) return exchanged;

  const FrameChecks checks(session, stateBuffer, port, block);
  if (!checks.AddressEchoes(address)) return VESK_BUS_CHECK_FAILED;
  for (unsigned i = 0; i < count; ++i) {
    // The first page's CRC covers the command and the address too.
    const std::size_t from = i == 0 ? 0 : kHeaderBytes + i * kPageSlots;
    // The first check spans bytes 0 to 12 (3 + 8 + 2); the second page starts at 3 + 10 = 13 and
    // spans 10.
    const std::size_t length = i == 0 ? kHeaderBytes + kPageSlots : kPageSlots;
    if (!checks.Crc16Holds(from, length)) return VESK_BUS_CHECK_FAILED;
  }
  for (unsigned i = 0; i < count; ++i) {
    for (unsigned j = 0; j < kStatusPageBytes; ++j) {
      // Skips the header and the CRCs: the second page's bytes 13 to 20 land in out[8] to out[15].
      out[i * kStatusPageBytes + j] = block.At(kHeaderBytes + i * kPageSlots + j);
    }
  }
  return static_cast<short>(count * kStatusPageBytes);
}

}  // namespace vesk::generic
