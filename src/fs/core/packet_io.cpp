#include "fs/core/packet_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "bus/memory_selection.h"
#include "bus/redirection_map.h"
#include "bus/read_ahead.h"
#include "bus/status_stream.h"
#include "dispatch/session_starts.h"
#include "dispatch/vesk32.h"
#include "fs/core/chain_record.h"
#include "fs/core/fs_layout.h"
#include "fs/core/page_cache.h"
#include "fs/core/port_check.h"
#include "fs/core/read_only_call.h"
#include "fs/pending/job_hooks.h"
#include "fs/pending/page_image.h"

namespace vesk::fs {

namespace {

constexpr unsigned kLastPageNumber = 0xFF;  // pages are numbered in 8 bits
// Pages a read plans ahead at most: what one exchange can carry.
constexpr unsigned kMostPlanned = VESK_MAX_BLOCK / device_layout::kPageSize;
// Passes of redirection a read follows before it gives up (a chain of redirections
// that long can only be a loop).
constexpr int kRedirectionPasses = 257;
constexpr int kReadCalls = 4;
constexpr int kWriteCalls = 6;
constexpr int kRawReadCalls = 4;
constexpr std::uint8_t kRedirectionEntry = kCacheRedirection | 1;
// Byte of a raw EPROM page image that holds the page's redirection (0 = none).
constexpr std::size_t kRedirectionByte = device_layout::kPageSize;

// Calls `attempt` up to `calls` times while it answers `failure`: the last answer.
template <typename Attempt>
short RetryWhile(short failure, int calls, Attempt attempt) {
  short r = failure;
  for (int call = 0; call < calls && r == failure; ++call) r = attempt();
  return r;
}

short MapReadResult(short r) {
  if (r >= 0 || r == VESK_NO_SESSION) return r;
  switch (r) {
    case VESK_BUS_CHECK_FAILED: return VESK_FS_CHECK_FAILED;
    case VESK_BUS_DEVICE_FAILED:
    case VESK_BUS_PACKET_TOO_LONG:
    case VESK_BUS_REDIRECTED: return VESK_FS_DAMAGED;
    default: return VESK_FS_BUS_FAILED;
  }
}

short MapWriteResult(short r) {
  switch (r) {
    case VESK_BUS_CHECK_FAILED: return VESK_FS_CHECK_FAILED;
    case VESK_NO_SESSION: return VESK_NO_SESSION;
    case VESK_BUS_DEVICE_FAILED: return VESK_FS_WRITE_FAILED;
    default: return VESK_FS_BUS_FAILED;
  }
}

short MapRawReadResult(short r) {
  switch (r) {
    case VESK_NO_SESSION: return VESK_NO_SESSION;
    case VESK_BUS_NOT_ALLOWED: return VESK_FS_NOT_ALLOWED;
    case VESK_BUS_DEVICE_FAILED: return VESK_FS_DAMAGED;
    case VESK_BUS_CHECK_FAILED: return VESK_FS_CHECK_FAILED;
    default: return VESK_FS_BUS_FAILED;
  }
}

// A redirection whose target holds nothing at all was cut off while its byte was
// being programmed (the program pass gives a target its content first, and programs
// the byte over blank pages where it can): the page is its own target. The page's own
// packet, when the target is blank (or is the page itself, where a byte cut off on
// its way may also point) and the page holds one; `failed` otherwise.
short ReadUnfinishedRedirection(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                                std::uint8_t target, std::uint8_t* data, short failed) {
  std::array<std::uint8_t, kRedirectionByte + 8> image{};
  if (target != page) {
    const short r = ReadDataPageRetrying(session, stateBuffer, target, image.data());
    if (r <= 0 || !IsBlankImage(image.data())) return failed;
  }
  const short r = ReadDataPageRetrying(session, stateBuffer, page, image.data());
  if (r <= 0) return failed;
  const int length = PacketInImage(page, image.data(), data);
  return length < 0 ? failed : static_cast<short>(length);
}

CacheOrigin OriginOf(std::int32_t session) { return {SessionPortOf(session), SessionStampOf(session)}; }

// Fills the port's redirection map (bus/redirection_map.h) from the device, once
// `hops` redirections read from the device make it pay: the status pages that hold
// the redirection bytes, in one stream. Nothing is filled when the read fails; the
// reader then follows the device page by page.
void LoadRedirectionMap(std::int32_t session, std::uint8_t* stateBuffer, const RomNumber& rom, unsigned hops) {
  DeviceSpec spec;
  if (ReadDeviceMemory(session, stateBuffer, &spec) != VESK_OK) return;
  const RedirectionArea area = RedirectionAreaOf(spec.memoryKind(), spec.pageCount());
  if (!RedirectionMapPays(area, hops)) return;
  std::array<std::uint8_t, 256 + generic::kStatusPageBytes> bytes{};
  if (area.statusPages * generic::kStatusPageBytes > bytes.size()) return;
  short r = 0;
  if (area.statusPages == 1) {
    // Kind 2 reads its status page with a CRC-8 frame of its own, not as a stream.
    std::uint8_t page = static_cast<std::uint8_t>(area.firstStatusPage);
    r = ReadPagePacket(session, stateBuffer, bytes.data(), kCacheStatusPage, page);
    if (r != static_cast<short>(generic::kStatusPageBytes)) return;
  } else {
    r = ReadStatusPages(session, stateBuffer, area.firstStatusPage, area.statusPages, bytes.data());
    if (r < 0) return;
  }
  std::array<std::uint8_t, 256> targets{};
  const unsigned pages = std::min<unsigned>(spec.pageCount(), area.statusPages * generic::kStatusPageBytes - area.offset);
  for (unsigned p = 0; p < pages; ++p) targets[p] = static_cast<std::uint8_t>(~bytes[area.offset + p]);
  StoreRedirectionMap(session, rom, targets.data(), pages);
}

// Whether ReadPagePacket serves the cache's image of a slot rather than the device.
bool CacheServes(std::uint8_t slot, const CacheOrigin& origin, bool earlierSessionsServe) {
  return earlierSessionsServe || CacheEntryOrigin(slot).session == origin.session;
}

// How many of the `count` pages from `first` on a packet read would have to take
// from the device, counted up to the first that the job or the cache holds (its
// read would not continue the stream). An image that the cache holds but would not
// serve after all (too old) only ends the count early.
unsigned PagesOnlyOnTheDevice(std::int32_t session, std::uint8_t* stateBuffer, const RomNumber& rom,
                              unsigned first, unsigned count) {
  const CacheOrigin origin = OriginOf(session);
  const bool earlierSessionsServe = InReadOnlyCall();
  unsigned pages = 0;
  for (; pages < count && first + pages <= kLastPageNumber; ++pages) {
    std::uint8_t page = static_cast<std::uint8_t>(first + pages);
    std::array<std::uint8_t, device_layout::kMaxPacket> scratch{};
    std::uint8_t length = 0;
    if (JobReadPacket(session, stateBuffer, page, scratch.data(), length) != JobRead::kNotPending) break;
    const std::uint8_t slot = CacheLookup(rom.data(), page, kCachePacket, false, nullptr, nullptr);
    if (slot != kCacheNone && CacheServes(slot, origin, earlierSessionsServe)) break;
  }
  return pages;
}

// An image cached in an earlier session of the port, held back from a call that
// changes the device, and compared with what the device answers instead.
struct HeldBackImage {
  bool present = false;
  std::uint8_t lengthByte = 0;
  std::array<std::uint8_t, kCacheMaxData> data{};

  // True when the device answered otherwise: the bus changed between the sessions,
  // so every other image of the port's earlier sessions may be as wrong.
  bool DiffersFrom(std::uint8_t answerLength, const std::uint8_t* answer) const {
    if (!present) return false;
    if (lengthByte != answerLength) return true;
    const std::size_t count = lengthByte & kCacheLengthMask;
    return std::memcmp(data.data(), answer, count) != 0;
  }
};

}  // namespace

short CurrentDirPage(std::int32_t session, std::uint8_t* stateBuffer) {
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  RomNumber rom{};
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return 0;
  if (std::memcmp(port.pathDevice(), rom.data(), rom.size()) != 0) {
    std::memcpy(port.pathDevice(), rom.data(), rom.size());
    port.setDirectoryDepth(0);
  }
  const std::uint8_t depth = port.directoryDepth();
  if (depth == 0) return 0;
  return port.directoryPathEntry(depth - 1u)[path_entry_layout::kStartPage];
}

short ReadPagePacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t kind,
                     std::uint8_t& page) {
  if (stateBuffer == nullptr || !GetPortBlock(session, stateBuffer)) return VESK_NO_SESSION;
  RomNumber rom{};
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_FS_NOT_ALLOWED;
  const CacheOrigin origin = OriginOf(session);
  const bool earlierSessionsServe = InReadOnlyCall();

  int redirectedFrom = -1;  // the page whose device redirection led here
  // The port's redirection map serves the hops of a chain (the device is read only
  // where the chain ends) until the device contradicts it; then the map is dropped and
  // the chain followed again from its start, the device's bytes alone.
  const std::uint8_t requested = page;
  bool useMap = kind == kCachePacket;
  bool mapped = false;      // a hop of this chain came from the map
  unsigned deviceHops = 0;  // redirections of this chain the device answered
  for (int pass = 0; pass < kRedirectionPasses; ++pass) {
    if (kind == kCachePacket) {
      std::uint8_t pendingLength = 0;
      const JobRead pending = JobReadPacket(session, stateBuffer, page, data, pendingLength);
      if (pending == JobRead::kServed) return pendingLength;
      if (pending == JobRead::kRedirected) continue;
    }
    std::uint8_t lengthByte = 0;
    HeldBackImage heldBack;
    const std::uint8_t slot = CacheLookup(rom.data(), page, kind, true, data, &lengthByte);
    if (slot != kCacheNone) {
      if (CacheServes(slot, origin, earlierSessionsServe)) {
        if ((lengthByte & kCacheRedirection) != 0) {
          redirectedFrom = page;
          page = data[0];
          continue;
        }
        return static_cast<short>(lengthByte & kCacheLengthMask);
      }
      heldBack.present = true;
      heldBack.lengthByte = lengthByte;
      std::memcpy(heldBack.data.data(), data, lengthByte & kCacheLengthMask);
    }
    short result = 0;
    if (kind == kCacheStatusPage) {
      result = LkExtendedReadPage(session, stateBuffer, page, data, VESK_PAGE_STATUS);
    } else {
      const std::optional<std::uint8_t> known =
          useMap ? MappedRedirection(session, rom, page) : std::optional<std::uint8_t>{};
      if (known && *known != 0 && *known != page) {
        redirectedFrom = page;
        page = *known;
        mapped = true;
        continue;
      }
      result = LkReadPacket(session, stateBuffer, page, data, device_layout::kMaxPacket);
      const bool contradicted = result < 0 && (mapped || (result == VESK_BUS_REDIRECTED && known && *known == 0));
      if (contradicted) {
        ForgetRedirectionMap(session);
        useMap = false;
        if (mapped) {
          mapped = false;
          redirectedFrom = -1;
          page = requested;
          pass = 0;
          continue;
        }
      }
      if (result == VESK_BUS_REDIRECTED && useMap && !known && data[0] != page) {
        // Redirections the device answers one frame each: once they have cost enough,
        // the map is read, so that this chain and the session's later ones cost only
        // the pages they end at.
        const std::uint8_t target = data[0];
        LoadRedirectionMap(session, stateBuffer, rom, ++deviceHops);
        const std::optional<std::uint8_t> loaded = MappedRedirection(session, rom, page);
        if (loaded && *loaded != target) {
          ForgetRedirectionMap(session);
          useMap = false;
        }
        data[0] = target;
      }
      if (result == VESK_BUS_REDIRECTED && data[0] == page) {
        return ReadUnfinishedRedirection(session, stateBuffer, page, page, data, VESK_FS_DAMAGED);
      }
      if (result == VESK_BUS_REDIRECTED) {
        if (heldBack.DiffersFrom(kRedirectionEntry, data)) CacheForgetEarlierSessions(origin);
        CacheStore(rom.data(), page, data, kRedirectionEntry, origin);
        redirectedFrom = page;
        page = data[0];
        continue;
      }
      if (result < 0 && redirectedFrom >= 0) {
        const std::uint8_t target = page;
        page = static_cast<std::uint8_t>(redirectedFrom);
        const short own = ReadUnfinishedRedirection(session, stateBuffer, page, target, data, result);
        if (own >= 0) return own;
        page = target;
      }
    }
    if (result >= 0) {
      const auto answerLength = static_cast<std::uint8_t>(result | kind);
      if (heldBack.DiffersFrom(answerLength, data)) CacheForgetEarlierSessions(origin);
      CacheStore(rom.data(), page, data, answerLength, origin);
    }
    return MapReadResult(result);
  }
  return VESK_FS_DAMAGED;
}

short ReadPagePacketAhead(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page,
                          unsigned following, bool guessNext) {
  RomNumber rom{};
  if (stateBuffer != nullptr && ReadCurrentRom(session, stateBuffer, &rom)) {
    const unsigned guessed =
        guessNext && following != 0 ? PagesOnlyOnTheDevice(session, stateBuffer, rom, page + 1u, std::min(following, kMostPlanned)) : 0;
    generic::PlanFollowingPages(session, stateBuffer, page, following, guessed);
  }
  const short r = ReadPagePacket(session, stateBuffer, data, kCachePacket, page);
  // A driver's own packet read never took the plan.
  generic::WithdrawPlan(session);
  return r;
}

short ReadStatusPages(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                      std::uint8_t* out) {
  if (stateBuffer == nullptr || !GetPortBlock(session, stateBuffer)) return VESK_NO_SESSION;
  RomNumber rom{};
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_FS_NOT_ALLOWED;
  const CacheOrigin origin = OriginOf(session);
  constexpr std::uint8_t kStatusImage = kCacheStatusPage | generic::kStatusPageBytes;
  const short bytes = static_cast<short>(count * generic::kStatusPageBytes);
  bool cached = count != 0;
  for (unsigned i = 0; cached && i < count; ++i) {
    std::array<std::uint8_t, kCacheMaxData> image{};
    std::uint8_t lengthByte = 0;
    const std::uint8_t slot =
        CacheLookup(rom.data(), static_cast<std::uint8_t>(first + i), kCacheStatusPage, true, image.data(), &lengthByte);
    cached = slot != kCacheNone && CacheEntryOrigin(slot).session == origin.session && lengthByte == kStatusImage;
    if (cached) std::memcpy(out + i * generic::kStatusPageBytes, image.data(), generic::kStatusPageBytes);
  }
  if (cached) return bytes;
  const short r = RetryWhile(VESK_BUS_DEVICE_FAILED, kReadCalls,
                             [&] { return generic::ReadStatusStream(session, stateBuffer, first, count, out); });
  if (r < 0) return MapReadResult(r);
  for (unsigned i = 0; i < count; ++i) {
    CacheStore(rom.data(), static_cast<std::uint8_t>(first + i), out + i * generic::kStatusPageBytes, kStatusImage,
               origin);
  }
  return bytes;
}

short WritePagePacket(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* data, std::uint8_t page,
                      std::uint8_t length) {
  if (length > device_layout::kMaxPacket) return VESK_FS_WRITE_FAILED;
  if (stateBuffer == nullptr || !GetPortBlock(session, stateBuffer)) return VESK_NO_SESSION;
  RomNumber rom{};
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_FS_NOT_ALLOWED;
  // What the page links to may change: a record of the chains through it is void.
  ForgetChainRecordsHolding(rom, page);
  if (JobTakesPacketWrite(session, stateBuffer, page, data, length)) {
    CacheForget(rom.data(), page, kCachePacket);
    return VESK_OK;
  }
  std::array<std::uint8_t, device_layout::kMaxPacket> packet{};
  if (length != 0) std::memcpy(packet.data(), data, length);
  const short r = LkWritePacket(session, stateBuffer, page, packet.data(), length);
  if (r == length) {
    CacheStore(rom.data(), page, packet.data(), length, OriginOf(session));
    return VESK_OK;
  }
  // The page may hold anything now: the next read must go to the device.
  CacheForget(rom.data(), page, kCachePacket);
  return MapWriteResult(r);
}

short ReadRawPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* image, std::uint8_t page) {
  if (stateBuffer == nullptr) return VESK_NO_SESSION;
  // A page pending in the program job reads as it will be programmed.
  for (int pass = 0; pass < kRedirectionPasses; ++pass) {
    PageImage pending{};
    const JobRead read = JobReadImage(session, stateBuffer, page, pending);
    if (read == JobRead::kRedirected) continue;
    if (read == JobRead::kNotPending) break;
    std::memcpy(image, pending.data(), pending.size());
    image[kRedirectionByte] = 0;
    return static_cast<short>(pending.size());
  }
  const short r = ReadDataPageRetrying(session, stateBuffer, page, image);
  return r > 0 ? r : MapRawReadResult(r);
}

short ReadDataPageRetrying(std::int32_t session, std::uint8_t* stateBuffer, short page, std::uint8_t* image) {
  return RetryWhile(VESK_BUS_DEVICE_FAILED, kRawReadCalls,
                    [&] { return LkExtendedReadPage(session, stateBuffer, page, image, VESK_PAGE_DATA); });
}

short ReadPacketRetrying(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page) {
  return RetryWhile(VESK_FS_DAMAGED, kReadCalls,
                    [&] { return ReadPagePacket(session, stateBuffer, data, kCachePacket, page); });
}

short ReadLastPacketRetrying(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page) {
  return RetryWhile(VESK_FS_DAMAGED, kReadCalls,
                    [&] { return ReadPagePacketAhead(session, stateBuffer, data, page, 0, false); });
}

short WritePacketRetrying(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* data,
                          std::uint8_t page, std::uint8_t length) {
  return RetryWhile(VESK_FS_WRITE_FAILED, kWriteCalls,
                    [&] { return WritePagePacket(session, stateBuffer, data, page, length); });
}

}  // namespace vesk::fs
