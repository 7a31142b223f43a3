/*
 * Reads a run of pages under one command, with one exchange for each page. The first exchange also
 * carries the selection, command and address; later ones hold only the slots of their page. Pages
 * gather in local vectors and reach the caller after the last one has passed, so a failure midway
 * drops the earlier pages too.
 */
#include "bus/page_stream.h"

#include <vector>

#include "bus/frame_checks.h"
#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"
#include "family/memory_protocol.h"

namespace vesk::generic {
namespace {

using namespace memory_protocol;

constexpr std::size_t kHeaderBytes = 3;     // command and two address bytes
constexpr std::size_t kRedirectionSlots = 3;  // redirection byte and its CRC-16
constexpr std::size_t kDataSlots = kDataPageBytes + 2;
constexpr std::size_t kPageSlots = kRedirectionSlots + kDataSlots;

}  // namespace

short ReadDataPageStream(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                         std::uint8_t* out, std::uint8_t* redirections) {
  PortStateBlock port;
  DeviceSpec memory;
  RomNumber rom;
  // Tested here because PageReadEntry is given only the data buffer.
  if (redirections == nullptr) return VESK_NO_SESSION;
  if (const short r = PageReadEntry(session, stateBuffer, out, &port, &memory, &rom); r != VESK_OK) return r;
  const PageFrame& frame = ReadFramesOf(memory.memoryKind()).dataPage;
  if (frame.shape != PageShape::RedirectionCrc16 || !frame.runsOn) return VESK_BUS_NOT_ALLOWED;
  // A count of 0 has to be caught first, since 0 + 0 - 1 would wrap to the largest unsigned value.
  if (count == 0 || first + count - 1 > memory.highestDataPage()) return VESK_BUS_DEVICE_FAILED;

  MemoryExchange block(session, stateBuffer, port);
  const Address address = AddressOf(frame.address, first);
  if (const short r = block.OpenRead(rom, memory.overdriveCapable(), frame.command, address); r != VESK_OK) return r;
  const FrameChecks checks(session, stateBuffer, port, block);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kDataPageBytes);
  std::vector<std::uint8_t> named(count);
  // One exchange a page, each clocking the device's stream on: the block stays the
  // size of one page however long the run.
  for (unsigned i = 0; i < count; ++i) {
    // This is 3 on the first page, after the command and address, and 0 on later pages, whose
    // block starts empty.
    const std::size_t slots = block.Size();
    block.Append(kReadSlot, kPageSlots);
    const short exchanged = block.Exchange();
    if (exchanged < 0) return exchanged;
    // The first page's redirection CRC covers the command and the address too.
    const bool header = i == 0;
    // Only the first block holds the address; in later ones the same positions hold bytes of the
    // page.
    if (header && !checks.AddressEchoes(address)) return VESK_BUS_CHECK_FAILED;
    // On the first page the CRCs cover bytes 0 to 5 and 6 to 39, on later pages 0 to 2 and 3 to
    // 36.
    if (!checks.Crc16Holds(header ? 0 : slots, header ? kHeaderBytes + kRedirectionSlots : kRedirectionSlots) ||
        !checks.Crc16Holds(slots + kRedirectionSlots, kDataSlots)) {
      return VESK_BUS_CHECK_FAILED;
    }
    named[i] = static_cast<std::uint8_t>(~block.At(slots));
    for (std::size_t j = 0; j < kDataPageBytes; ++j) bytes[i * kDataPageBytes + j] = block.At(slots + kRedirectionSlots + j);
    // Empties the block, so it must follow the copying of the page's bytes.
    block.Continue();
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i];
  for (unsigned i = 0; i < count; ++i) redirections[i] = named[i];
  return static_cast<short>(count * kDataPageBytes);
}

}  // namespace vesk::generic
