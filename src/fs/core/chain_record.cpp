/*
 * Keeps page sets in a fixed table searched by linear scan. StoreChainRecord tags a set with port,
 * session, device, directory and tick count, and FindChainRecord copies it out only while all of
 * them still fit. Dropping a record just clears its used flag, so its other fields are stale until
 * the slot is refilled.
 */
#include "fs/core/chain_record.h"

#include <array>

#include "dispatch/session_starts.h"
#include "fs/core/page_cache.h"
#include "platform/platform.h"

namespace vesk::fs {
namespace {

// A write touches one directory at a time; a few records cover a program that
// moves between devices and directories.
constexpr std::size_t kRecords = 8;

struct ChainRecord {
  bool used = false;
  RomNumber rom{};
  std::uint8_t port = 0;
  std::uint32_t session = 0;
  std::uint8_t directoryPage = 0;
  std::uint32_t stored = 0;
  BitmapCopy pages{};
};

std::array<ChainRecord, kRecords> g_records;

bool Matches(const ChainRecord& r, std::int32_t session, const RomNumber& rom, std::uint8_t directoryPage) {
  return r.used && r.port == SessionPortOf(session) && r.session == SessionStampOf(session) && r.rom == rom &&
         r.directoryPage == directoryPage;
}

// Unsigned subtraction gives the right age across a counter wrap: stored 0xFFFFFF00 and now 0x100
// make 0x200, 512 ms.
bool Fresh(const ChainRecord& r, std::uint32_t now) { return now - r.stored <= kCacheLifetimeMs; }

}  // namespace

bool FindChainRecord(std::int32_t session, const RomNumber& rom, std::uint8_t directoryPage, BitmapCopy& pages) {
  const std::uint32_t now = platform::TickCount();
  for (ChainRecord& r : g_records) {
    if (!Matches(r, session, rom, directoryPage)) continue;
    // StoreChainRecord keeps one record per key, so an expired match ends the search.
    if (!Fresh(r, now)) {
      r.used = false;
      return false;
    }
    pages = r.pages;
    return true;
  }
  return false;
}

void StoreChainRecord(std::int32_t session, const RomNumber& rom, std::uint8_t directoryPage, const BitmapCopy& pages) {
  const std::uint32_t now = platform::TickCount();
  // The directory's own record, else a free one, else the oldest.
  ChainRecord* target = nullptr;
  for (ChainRecord& r : g_records) {
    if (Matches(r, session, rom, directoryPage)) target = &r;
  }
  for (ChainRecord& r : g_records) {
    if (target == nullptr && !r.used) target = &r;
  }
  if (target == nullptr) {
    target = &g_records[0];
    for (ChainRecord& r : g_records) {
      // Every slot is in use here, so each stored time is valid; comparing ages instead of times
      // survives a wrap.
      if (now - r.stored > now - target->stored) target = &r;
    }
  }
  *target = ChainRecord{true, rom, SessionPortOf(session), SessionStampOf(session), directoryPage, now, pages};
}

void ForgetChainRecordsHolding(const RomNumber& rom, std::uint8_t page) {
  for (ChainRecord& r : g_records) {
    // Port and session are not compared, so records made in other sessions go too.
    if (r.used && r.rom == rom && PageInUse(r.pages, page)) r.used = false;
  }
}

void ResetChainRecords() {
  for (ChainRecord& r : g_records) r.used = false;
}

}  // namespace vesk::fs
