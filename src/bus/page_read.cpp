/*
 * Reads one page in a single exchange: the command and address go out with read slots for the
 * header, data and trailing bytes, all sized from the frame of the device's kind and the mode. The
 * checks run on the block that came back, and the caller's buffer is filled only once they hold.
 */
#include "bus/page_read.h"

#include <cstddef>

#include "bus/frame_checks.h"
#include "bus/memory_selection.h"
#include "bus/speed.h"
#include "family/memory_protocol.h"

namespace vesk::generic {

namespace {

using namespace memory_protocol;

constexpr int kHighestKind8Page = 255;

// A mode other than status is measured against the data pages here, because the mode itself is
// judged only after the page number.
int HighestPage(const DeviceSpec& memory, short mode) {
  if (memory.memoryKind() == memory_kind::kReadable256Pages) return kHighestKind8Page;
  return mode == VESK_PAGE_STATUS ? memory.highestStatusPage() : memory.highestDataPage();
}

// The checks of a page's answer; `data` is where its data begin.
bool PageAnswerHolds(const FrameChecks& checks, const PageFrame& frame, const Address& address, std::size_t data) {
  switch (frame.shape) {
    // Two separate checks: the first runs from the command to the end of the header, the second
    // over the data slots alone.
    case PageShape::SplitCrc8:
    case PageShape::RedirectionCrc16:
      return checks.CrcHolds(frame.check(), 0, data) && checks.AddressEchoes(address) &&
             checks.CrcHolds(frame.check(), data, frame.dataSlots());
    // One CRC covers everything from the command to the last data slot, so the header has no check
    // of its own.
    case PageShape::EchoedCrc16:
      return checks.Crc16Holds(0, data + frame.dataSlots()) && checks.AddressEchoes(address);
    case PageShape::Crc16:
      return checks.Crc16Holds(0, data + frame.dataSlots());
    case PageShape::None:
      break;
  }
  return false;
}

}  // namespace

short VESK_API ExtendedReadPage(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                                short mode) {
  PortStateBlock port;
  DeviceSpec memory;
  RomNumber rom;
  if (const short r = PageReadEntry(session, stateBuffer, buffer, &port, &memory, &rom); r != VESK_OK) return r;
  // In this order: a kind without page reads, a page beyond the device (-4), then a
  // mode the kind does not read (-9).
  const ReadFrames frames = ReadFramesOf(memory.memoryKind());
  // The data frame is tested even for a status read, so a kind without one is refused before its
  // page number is looked at.
  if (!frames.dataPage.readable()) return VESK_BUS_NOT_ALLOWED;
  if (page < 0 || page > HighestPage(memory, mode)) return VESK_BUS_DEVICE_FAILED;
  if (mode != VESK_PAGE_DATA && mode != VESK_PAGE_STATUS) return VESK_BUS_NOT_ALLOWED;
  const PageFrame& frame = mode == VESK_PAGE_STATUS ? frames.statusPage : frames.dataPage;
  if (!frame.readable()) return VESK_BUS_NOT_ALLOWED;
  const Address address = AddressOf(frame.address, static_cast<unsigned>(page));

  MemoryExchange block(session, stateBuffer, port);
  if (const short r = block.OpenRead(rom, memory.overdriveCapable(), frame.command, address); r != VESK_OK) return r;
  // Size() before each append is the position where the next part begins, which is how the answer
  // is found again after the exchange.
  const std::size_t header = block.Size();
  block.Append(kReadSlot, frame.headerSlots());
  const std::size_t data = block.Size();
  block.Append(kReadSlot, frame.dataSlots());
  if (frame.trailNormal != 0 || frame.trailOverdrive != 0) {
    // The speed is read after the selection, which may have switched to overdrive.
    block.Append(kReadSlot, PortAtOverdrive(session) ? frame.trailOverdrive : frame.trailNormal);
  }

  const short exchanged = block.Exchange();
  if (exchanged < 0) return exchanged;
  if (!PageAnswerHolds(FrameChecks(session, stateBuffer, port, block), frame, address, data)) {
    return VESK_BUS_CHECK_FAILED;
  }

  for (std::size_t i = 0; i < frame.dataBytes; ++i) buffer[i] = block.At(data + i);
  if (frame.shape == PageShape::SplitCrc8 && mode == VESK_PAGE_DATA) buffer[kPageBytes] = 0;
  // The device sends the page number inverted: 0xFC stores 3, and 0xFF stores 0.
  if (frame.redirectionByte()) buffer[kPageBytes] = static_cast<unsigned char>(~block.At(header));
  return static_cast<short>(frame.dataBytes);
}

}  // namespace vesk::generic
