/*
 * Holds, in one static record per port, the page that each redirection byte of a device names, and
 * works out where those bytes lie and when streaming them all is worth the bus time.
 * StoreRedirectionMap replaces a port's record as a whole with targets its caller supplies.
 * Lookups pass through MappedRedirection, which checks device, session and age and clears the
 * filled flag on a mismatch; CopyRedirectionMap relies on it before copying.
 */
#include "bus/redirection_map.h"

#include <array>

#include "dispatch/session_starts.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "platform/platform.h"

namespace vesk {
namespace {

constexpr unsigned kMaxPages = 256;
constexpr unsigned kPorts = 256;
constexpr unsigned kStatusPageBytes = VESK_STATUS_PAGE_SIZE;
// Kind 3: status address 256 + p; kinds 2 and 4: status address 1 + p.
constexpr unsigned kKind3FirstStatusPage = 32;
constexpr unsigned kSmallOffset = 1;

struct PortMap {
  bool filled = false;
  RomNumber rom{};
  std::uint32_t session = kNoSessionStamp;
  std::uint32_t filledAt = 0;
  unsigned pages = 0;
  std::array<std::uint8_t, kMaxPages> targets{};
};

std::array<PortMap, kPorts> g_maps;

}  // namespace

RedirectionArea RedirectionAreaOf(std::uint8_t memoryKind, unsigned pageCount) {
  if (memoryKind == memory_kind::kEpromRedirectionByte) {
    return {kKind3FirstStatusPage, (pageCount + kStatusPageBytes - 1) / kStatusPageBytes, 0};
  }
  if (IsEpromKind(memoryKind)) return {0, 1, kSmallOffset};
  return {};
}

bool RedirectionMapPays(const RedirectionArea& area, unsigned hops) {
  // In bytes of bus time at normal speed: a reset and presence take about two.
  constexpr unsigned kReset = 2;
  constexpr unsigned kAccess = kReset + 9 + 3;  // selection by ROM number, command, address
  constexpr unsigned kRedirectedFrame = 37;     // redirection byte, CRC, 32 bytes, CRC
  constexpr unsigned kStatusPageSlots = kStatusPageBytes + 2;
  const unsigned stream = kAccess + area.statusPages * kStatusPageSlots;
  // With 8-byte status pages, 64 pages give 14 + 8 * 10 = 94 against 2 * 51 = 102 at one hop, so
  // the map pays at once; 256 pages give 334, more than 306 at three hops but less than 408 at
  // four.
  return area.statusPages != 0 && stream <= 2 * hops * (kAccess + kRedirectedFrame);
}

std::uint16_t RedirectionStatusAddress(std::uint8_t memoryKind, unsigned page) {
  const RedirectionArea area = RedirectionAreaOf(memoryKind, page + 1);
  return static_cast<std::uint16_t>(area.firstStatusPage * kStatusPageBytes + area.offset + page);
}

void StoreRedirectionMap(std::int32_t session, const RomNumber& rom, const std::uint8_t* targets,
                         unsigned pageCount) {
  PortMap& map = g_maps[SessionPortOf(session)];
  // Too large a count also drops the map held before, so no older targets outlive a refused fill.
  map.filled = pageCount <= kMaxPages;
  if (!map.filled) return;
  map.rom = rom;
  map.session = SessionStampOf(session);
  map.filledAt = platform::TickCount();
  map.pages = pageCount;
  for (unsigned p = 0; p < pageCount; ++p) map.targets[p] = targets[p];
}

std::optional<std::uint8_t> MappedRedirection(std::int32_t session, const RomNumber& rom, unsigned page) {
  PortMap& map = g_maps[SessionPortOf(session)];
  if (!map.filled) return std::nullopt;
  // Elapsed time as an unsigned difference, so the tick's wrap does not keep it fresh.
  const bool fresh = platform::TickCount() - map.filledAt < kRedirectionMapLifetimeMs;
  if (map.rom != rom || map.session != SessionStampOf(session) || !fresh) {
    map.filled = false;
    return std::nullopt;
  }
  // A page past the end is a plain miss: the map stays filled for the pages it does hold.
  if (page >= map.pages) return std::nullopt;
  return map.targets[page];
}

bool CopyRedirectionMap(std::int32_t session, const RomNumber& rom, unsigned pageCount, std::uint8_t* targets) {
  // Zero is refused first because pageCount - 1 would wrap. Maps start at page 0 without gaps, so
  // finding the last page proves the rest.
  if (pageCount == 0 || !MappedRedirection(session, rom, pageCount - 1)) return false;
  const PortMap& map = g_maps[SessionPortOf(session)];
  for (unsigned p = 0; p < pageCount; ++p) targets[p] = map.targets[p];
  return true;
}

void ForgetRedirectionMap(std::int32_t session) { g_maps[SessionPortOf(session)].filled = false; }

void ForgetRedirectionMaps() {
  for (PortMap& map : g_maps) map.filled = false;
}

}  // namespace vesk
