#include "fs/core/file_chain.h"

#include <array>
#include <cstring>

#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"

namespace vesk::fs {

namespace {
constexpr std::int8_t kTriesPerPage = 3;
}

short ReadFileChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                    std::uint8_t startPage, std::uint8_t pageCount, bool restart, int limit, BitmapCopy& bitmap,
                    ChainPages pages) {
  const PortStateBlock port = stateBuffer ? GetPortBlock(session, stateBuffer) : PortStateBlock();
  if (!port) return VESK_NO_SESSION;
  if (restart) {
    port.setChainBytesGathered(0);
    port.setChainCurrentPage(startPage);
    port.setChainRetriesLeft(kTriesPerPage);
  }
  std::array<std::uint8_t, device_layout::kMaxPacket> packet{};
  bool firstRead = true;
  bool runsOn = true;  // every link so far named the page after the one read
  for (;;) {
    std::uint8_t page = port.chainCurrentPage();
    const unsigned gathered = port.chainBytesGathered();
    // Every packet before the current one carried 28 bytes: that many pages are behind.
    if (page > spec.highestDataPage() || gathered / device_layout::kPayload >= spec.pageCount()) {
      return VESK_FS_DAMAGED;
    }
    // Later reads of one call continue the device's read stream where it can; so
    // does the first read of a check, which walks one chain after another.
    port.setSequentialRead(firstRead && pages != ChainPages::kAccount ? 0 : 1);
    const unsigned behind = gathered / device_layout::kPayload;
    const unsigned following = pageCount > behind + 1 ? pageCount - behind - 1 : 0;
    // Without a page count nothing is planned: the read clocks whole pages. Nor is
    // the last page of a check's chain, which the next chain's stream runs on from.
    const bool planned = pageCount != 0 && (following != 0 || pages != ChainPages::kAccount);
    const short length = planned ? ReadPagePacketAhead(session, stateBuffer, packet.data(), page, following, runsOn)
                                 : ReadPagePacket(session, stateBuffer, packet.data(), kCachePacket, page);
    port.setSequentialRead(0);
    firstRead = false;
    if (length == VESK_FS_CHECK_FAILED || length == VESK_FS_BUS_FAILED || length == VESK_NO_SESSION) return length;
    if (length < 1) {
      const std::int8_t left = static_cast<std::int8_t>(port.chainRetriesLeft() - 1);
      port.setChainRetriesLeft(left);
      return left > 0 ? kChainCallAgain : VESK_FS_DAMAGED;
    }
    port.setChainRetriesLeft(kTriesPerPage);
    const std::uint8_t next = packet[static_cast<std::size_t>(length - 1)];
    if (next != 0 && length != device_layout::kMaxPacket) return VESK_FS_DAMAGED;
    const unsigned payload = static_cast<unsigned>(length - 1);
    if (limit != kNoCopy) {
      if (gathered + payload > static_cast<unsigned>(limit)) return VESK_FS_BUFFER_TOO_SMALL;
      if (payload != 0) std::memcpy(output + gathered, packet.data(), payload);
    }
    port.setChainBytesGathered(static_cast<std::uint16_t>(gathered + payload));
    if (pages != ChainPages::kIgnore) {
      // A page of the chain that the bitmap already calls free belongs to something
      // else as well, or to nothing: the device is damaged.
      if (!PageInUse(bitmap, page)) return VESK_FS_DAMAGED;
      if (pages == ChainPages::kRelease) {
        MarkPage(session, stateBuffer, spec, page, false, bitmap);
      } else {
        ClearPageBit(bitmap, page);
      }
    }
    if (next == 0) return static_cast<short>(gathered + payload);
    // `page` is the page finally read: the device's stream runs on after it.
    if (next != page + 1) runsOn = false;
    port.setChainCurrentPage(next);
  }
}

short ReadWholeChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* output,
                     std::uint8_t startPage, std::uint8_t pageCount, int limit, BitmapCopy& bitmap, ChainPages pages) {
  short r = ReadFileChain(session, stateBuffer, spec, output, startPage, pageCount, true, limit, bitmap, pages);
  while (r == kChainCallAgain) {
    r = ReadFileChain(session, stateBuffer, spec, output, startPage, pageCount, false, limit, bitmap, pages);
  }
  return r;
}

}  // namespace vesk::fs
