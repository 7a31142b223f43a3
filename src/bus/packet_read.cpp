// LkReadPacket in three steps: the stream is opened at the packet's first page (or
// the previous call's stream clocked on, or its frames taken from what an earlier
// exchange read ahead, bus/read_ahead.h), each page's frame is checked as its
// memory kind frames it, and the packet assembler takes the pages' data bytes
// until the packet is complete.
#include <cstddef>

#include "bus/frame_checks.h"
#include "bus/memory_selection.h"
#include "bus/packet_assembler.h"
#include "bus/page_read.h"
#include "bus/read_ahead.h"
#include "family/memory_protocol.h"

namespace vesk::generic {

namespace {

using namespace memory_protocol;

// Kind 2 keeps its redirection bytes in status page 0, byte 1 + page. 1 when the
// page is not redirected; -10 (buffer byte 0 = the replacement page) when it is;
// else the failure.
short LookUpStatusRedirection(int session, unsigned char* stateBuffer, int page, unsigned char* buffer) {
  unsigned char status[40] = {};
  const short read = LkExtendedReadPage(session, stateBuffer, 0, status, VESK_PAGE_STATUS);
  if (read < 0) return read;
  // An answer without the page's byte is a failed read, not an empty status page.
  if (read <= 1 + page) return VESK_BUS_DEVICE_FAILED;
  const std::uint8_t redirection = status[1 + page];
  if (redirection == kNotRedirected) return VESK_OK;
  buffer[0] = static_cast<unsigned char>(~redirection);
  return VESK_BUS_REDIRECTED;
}

// Puts the selection and the kind's read command for the page in the block. 1, or
// the failure (-9 for a kind without packets, -10 for a kind-2 page redirected in
// status memory).
short OpenPacketStream(int session, unsigned char* stateBuffer, const PacketFrame& frame, const RomNumber& rom,
                       bool overdriveCapable, int page, MemoryExchange& block, unsigned char* buffer) {
  if (!frame.readable()) return VESK_BUS_NOT_ALLOWED;
  if (frame.redirectionInStatus) {
    if (const short r = LookUpStatusRedirection(session, stateBuffer, page, buffer); r != VESK_OK) return r;
  }
  if (const short r = block.Select(Selection::ByRule, rom, overdriveCapable); r != VESK_OK) return r;
  const Address address = AddressOf(AddressForm::DataPage, static_cast<unsigned>(page));
  block.Append(frame.command);
  block.Append(address.low);
  if (frame.addressBytes == 2) block.Append(address.high);
  if (frame.headerCrc8) block.Append(kReadSlot);
  return VESK_OK;
}

// The checks of one page's frame, whose slots begin at `slots`: those of the
// command's header on the page that follows the command, those of the
// redirection byte on every page of the kinds that send one. 1 sound; -7 a check
// failed; -10 the page is redirected (buffer byte 0 = the replacement page).
short CheckPacketPage(const FrameChecks& checks, const MemoryExchange& block, const PacketFrame& frame,
                      std::size_t slots, bool commandPage, int page, unsigned char* buffer) {
  const std::size_t data = slots + frame.dataOffset();
  const std::size_t dataAndCrc = kPageBytes + 2;
  if (commandPage) {
    const Address address = AddressOf(AddressForm::DataPage, static_cast<unsigned>(page));
    bool good = true;
    if (frame.headerCrc8) {
      good = checks.Crc8Holds(0, slots) && checks.AddressEchoes(address);
    } else if (frame.redirectionBytes) {
      good = checks.Crc16Holds(0, data) && checks.AddressEchoes(address) && checks.Crc16Holds(data, dataAndCrc);
    } else if (frame.addressEchoed) {
      good = checks.AddressEchoes(address);
    }
    if (!good) return VESK_BUS_CHECK_FAILED;
  } else if (frame.redirectionBytes && !checks.Crc16Holds(slots, PacketFrame::kRedirectionSlots)) {
    return VESK_BUS_CHECK_FAILED;
  }
  if (!frame.redirectionBytes) return VESK_OK;
  const std::uint8_t redirection = block.At(slots);
  if (redirection != kNotRedirected) {
    buffer[0] = static_cast<unsigned char>(~redirection);
    return VESK_BUS_REDIRECTED;
  }
  if (!commandPage && !checks.Crc16Holds(data, dataAndCrc)) return VESK_BUS_CHECK_FAILED;
  return VESK_OK;
}

}  // namespace

short VESK_API ReadPacket(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                          short lengthLimit) {
  PortStateBlock port;
  DeviceSpec memory;
  RomNumber rom;
  if (const short r = PageReadEntry(session, stateBuffer, buffer, &port, &memory, &rom); r != VESK_OK) return r;
  if (page < 0 || page > memory.highestDataPage()) return VESK_BUS_DEVICE_FAILED;

  const PacketFrame frame = ReadFramesOf(memory.memoryKind()).packet;
  const std::size_t frameSlots = frame.pageSlots();
  const int highest = memory.highestDataPage();
  StreamAhead& ahead = StreamAhead::Of(session);
  // Kind 2 looks its redirection up before every packet, so its stream never goes
  // on into a later read, and it never reads ahead.
  const bool streamGoesOn = !frame.redirectionInStatus;
  bool continues = streamGoesOn && port.lastReadPage() == page - 1 && port.sequentialRead() != 0;
  const std::uint8_t* kept = continues ? ahead.Take(port, rom, page, frameSlots) : nullptr;
  // Where the last read stopped short of its page's end, the rest comes first.
  std::size_t unclocked = continues && kept == nullptr ? ahead.UnclockedBefore(port, rom, page) : 0;
  // Frames read ahead that nobody took, or a stream that stopped in another page,
  // leave the device's stream elsewhere than the last-read page says: only a new
  // command finds the page again.
  if (continues && kept == nullptr && unclocked == 0 && ahead.StreamElsewhere()) continues = false;
  MemoryExchange block(session, stateBuffer, port);
  // Whatever ends the call early leaves no stream to continue.
  const auto fail = [&](short result) {
    port.endReadStream();
    ahead.Discard();
    return result;
  };

  if (continues) {
    port.endReadStream();
    block.Continue();
    block.Append(kReadSlot, unclocked);
  } else if (const short r =
                 OpenPacketStream(session, stateBuffer, frame, rom, memory.overdriveCapable(), page, block, buffer);
             r != VESK_OK) {
    return fail(r);
  }

  const FrameChecks checks(session, stateBuffer, port, block);
  PacketAssembler packet(static_cast<std::uint16_t>(page), lengthLimit, buffer);
  for (int current = page;; ++current) {
    if (current > highest) return fail(VESK_BUS_DEVICE_FAILED);
    const std::size_t slots = block.Size();
    std::size_t stoppedShort = 0;  // slots of the page left unclocked
    if (kept != nullptr) {
      // Clocked already, by the exchange that read ahead.
      block.Append(kept, frameSlots);
    } else {
      block.Append(kReadSlot, frameSlots);
      StreamAhead::Plan plan = ahead.PlanFor(port, current, highest, frameSlots, block.Room());
      if (!streamGoesOn) plan.ahead = 0;
      block.Append(kReadSlot, plan.ahead * frameSlots);
      if (frame.stopsAnywhere() && current == page && plan.mayStopShort()) {
        // A short packet: its first bytes say how many more it has on the page.
        if (block.ExchangeUpTo(slots + kShortestPacket) < 0) return fail(VESK_BUS_DEVICE_FAILED);
        const std::size_t onPage = PacketAssembler::BytesOnFirstPage(block.Bytes(slots));
        if (block.ExchangeUpTo(slots + onPage) < 0) return fail(VESK_BUS_DEVICE_FAILED);
        stoppedShort = frameSlots - onPage;
      } else if (block.Exchange() < 0) {
        return fail(VESK_BUS_DEVICE_FAILED);
      }
      if (plan.ahead != 0) ahead.Keep(port, rom, current + 1, block.Bytes(slots + frameSlots), plan.ahead, frameSlots);
    }

    const short checked = CheckPacketPage(checks, block, frame, slots, current == page && !continues, current, buffer);
    if (checked == VESK_BUS_REDIRECTED) {
      port.setLastReadPage(static_cast<std::uint8_t>(current));
      return checked;
    }
    if (checked != VESK_OK) return fail(checked);

    // The page's own checks ran on the port's running CRC-16; it holds the
    // packet's CRC again from here on.
    const std::optional<short> assembled = packet.TakePage(block.Bytes(slots + frame.dataOffset()));
    port.setRunningCrc16(packet.crc());
    if (assembled) {
      if (*assembled < 0) return fail(*assembled);
      port.setLastReadPage(static_cast<std::uint8_t>(current));
      if (stoppedShort != 0) ahead.StoppedShort(port, rom, current, stoppedShort);
      return *assembled;
    }
    // The next page comes out of the same stream.
    block.Continue();
    kept = ahead.Take(port, rom, current + 1, frameSlots);
  }
}

}  // namespace vesk::generic
