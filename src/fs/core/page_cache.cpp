/*
 * Keeps recent page images in a fixed table and finds them through a hash of ROM number and page.
 * Entries of one bucket are linked by slot index, and the owner table tells used slots from free
 * ones, so chains and owners must change together. CacheStore searches first and claims a slot
 * only when the search finds none. Expiry, eviction and forgetting all unlink through CacheRemove,
 * which expects a slot that is in use.
 */
#include "fs/core/page_cache.h"

#include <array>
#include <cstring>

#include "bus/redirection_map.h"
#include "dispatch/state_buffer.h"
#include "fs/core/chain_record.h"
#include "platform/platform.h"

namespace vesk::fs {

namespace {

struct CacheEntry {
  RomNumber rom;
  std::uint32_t stored;  // tick count of the last store
  CacheOrigin origin;    // port and session of the last store
  std::uint8_t next;
  std::uint8_t previous;
  std::uint8_t bucket;
  std::uint8_t page;
  std::uint8_t lengthByte;
  std::array<std::uint8_t, kCacheMaxData> data;
};

// Process-wide, zero at load; the first lookup empties it through `g_initialised`.
std::array<CacheEntry, kCacheSlots> g_entries;
std::array<std::uint8_t, kCacheSlots> g_bucketHeads;
// Bucket that holds each slot, or kCacheNone for a free one; buckets end at 253, so the two cannot
// be confused.
std::array<std::uint8_t, kCacheSlots> g_slotOwners;
std::uint8_t g_cursor = 0;
bool g_initialised = false;

// Unsigned subtraction survives the tick wrap: stored 0xFFFFFFF0 and now 0x10 give 32 ms.
std::uint32_t Age(const CacheEntry& e, std::uint32_t now) { return now - e.stored; }
bool Stale(const CacheEntry& e, std::uint32_t now) { return Age(e, now) > kCacheLifetimeMs; }
bool IsFree(std::uint8_t slot) { return g_slotOwners[slot] == kCacheNone; }

void EnsureInitialised() {
  if (g_initialised) return;
  ResetPageCache();
  g_initialised = true;
}

// Returns a slot marked as owned by the bucket but not yet linked; CacheStore must link it. The
// cursor's slot is tried first, and the full scan runs only when that slot holds a fresh entry.
std::uint8_t ClaimSlot(std::uint8_t bucket) {
  const std::uint8_t cursor = g_cursor;
  std::uint8_t chosen = kCacheNone;
  const std::uint32_t now = platform::TickCount();
  if (IsFree(cursor)) {
    chosen = cursor;
  } else if (Stale(g_entries[cursor], now)) {
    CacheRemove(cursor);
    chosen = cursor;
  } else {
    // The oldest entry goes, the cursor's own on a tie, then the lowest slot.
    std::uint8_t candidate = cursor;
    for (std::uint8_t slot = 0; slot < kCacheSlots && chosen == kCacheNone; ++slot) {
      if (IsFree(slot)) {
        chosen = slot;
      } else if (Stale(g_entries[slot], now)) {
        CacheRemove(slot);
        chosen = slot;
      } else if (Age(g_entries[slot], now) > Age(g_entries[candidate], now)) {
        candidate = slot;
      }
    }
    if (chosen == kCacheNone) {
      CacheRemove(candidate);
      chosen = candidate;
    }
  }
  // Advances from the old cursor, not from the chosen slot: with the cursor at 5 and slot 9
  // chosen, the next claim starts at 6.
  g_cursor = static_cast<std::uint8_t>(cursor == kCacheSlots - 1 ? 0 : cursor + 1);
  g_slotOwners[chosen] = bucket;
  return chosen;
}

}  // namespace

void ResetPageCache() {
  // Set before the calls below, so a lookup made during the reset would not start a second one.
  g_initialised = true;
  // The redirection maps are images of the devices as well: they go with the cache.
  ForgetRedirectionMaps();
  ResetChainRecords();
  g_bucketHeads.fill(kCacheNone);
  g_slotOwners.fill(kCacheNone);
  for (CacheEntry& e : g_entries) {
    e.next = kCacheNone;
    e.previous = kCacheNone;
    e.bucket = kCacheNone;
  }
}

std::uint8_t CacheBucket(const std::uint8_t* rom, std::uint8_t page) {
  // The shifted fields overlap on purpose: bytes 1, 2 and 7 vary most between devices.
  const std::uint32_t key = (static_cast<std::uint32_t>(rom[1]) << 12) | (static_cast<std::uint32_t>(rom[2]) << 8) |
                            (static_cast<std::uint32_t>(rom[7]) << 4) | page;
  // Bytes 1, 2 and 3 with page 4 give 0x1234 = 4660, and 4660 % 254 = bucket 88. The kind is left
  // out, so a packet and a status page of the same number share a chain.
  return static_cast<std::uint8_t>(key % kCacheSlots);
}

std::uint8_t CacheLookup(const std::uint8_t* rom, std::uint8_t page, std::uint8_t kind, bool read,
                         std::uint8_t* dataOut, std::uint8_t* lengthOut) {
  EnsureInitialised();
  std::uint8_t slot = g_bucketHeads[CacheBucket(rom, page)];
  const std::uint32_t now = platform::TickCount();
  while (slot != kCacheNone) {
    CacheEntry& e = g_entries[slot];
    if (read && Stale(e, now)) {
      // CacheRemove clears the entry's links, so the walk goes on from the slot it returns.
      slot = CacheRemove(slot);
      continue;
    }
    if (e.page == page && (e.lengthByte & kCacheStatusPage) == kind && std::memcmp(e.rom.data(), rom, 8) == 0) break;
    slot = e.next;
  }
  // Leaves before the output pointers are used, which lets callers that only search pass null for
  // them.
  if (slot == kCacheNone || !read) return slot;
  const CacheEntry& e = g_entries[slot];
  const std::uint8_t count = e.lengthByte & kCacheLengthMask;
  if (count > kCacheMaxData) return kCacheNone;
  *lengthOut = e.lengthByte;
  std::memcpy(dataOut, e.data.data(), count);
  return slot;
}

std::uint8_t CacheStore(const std::uint8_t* rom, std::uint8_t page, const std::uint8_t* data,
                        std::uint8_t lengthByte, CacheOrigin origin) {
  std::uint8_t slot = CacheLookup(rom, page, lengthByte & kCacheStatusPage, false, nullptr, nullptr);
  if (slot == kCacheNone) {
    const std::uint8_t bucket = CacheBucket(rom, page);
    slot = ClaimSlot(bucket);
    CacheEntry& e = g_entries[slot];
    // Read after ClaimSlot, because an eviction there may have removed this very bucket's head.
    const std::uint8_t head = g_bucketHeads[bucket];
    e.next = head;
    e.previous = kCacheNone;
    if (head != kCacheNone) g_entries[head].previous = slot;
    g_bucketHeads[bucket] = slot;
    e.bucket = bucket;
    e.page = page;
    std::memcpy(e.rom.data(), rom, 8);
  }
  CacheEntry& e = g_entries[slot];
  e.lengthByte = lengthByte;
  std::uint8_t count = lengthByte & kCacheLengthMask;
  // A count of 30 or 31 stays in the length byte but copies no data, and a reading lookup then
  // reports a miss.
  if (count > kCacheMaxData) count = 0;
  if (count != 0) std::memcpy(e.data.data(), data, count);
  e.stored = platform::TickCount();
  e.origin = origin;
  return slot;
}

CacheOrigin CacheEntryOrigin(std::uint8_t slot) { return g_entries[slot].origin; }

void CacheForgetEarlierSessions(CacheOrigin current) {
  EnsureInitialised();
  // Goes by slot rather than along chains, so removing an entry cannot disturb the loop.
  for (std::uint8_t slot = 0; slot < kCacheSlots; ++slot) {
    if (IsFree(slot)) continue;
    const CacheOrigin& origin = g_entries[slot].origin;
    if (origin.port == current.port && origin.session != current.session) CacheRemove(slot);
  }
}

std::uint8_t CacheRemove(std::uint8_t slot) {
  CacheEntry& e = g_entries[slot];
  const std::uint8_t bucket = e.bucket;
  const bool isHead = g_bucketHeads[bucket] == slot;
  if (isHead) {
    g_bucketHeads[bucket] = e.next;
  } else if (e.previous != kCacheNone) {
    g_entries[e.previous].next = e.next;
  }
  // The successor takes over the removed entry's predecessor, or becomes the head with none.
  if (e.next != kCacheNone) g_entries[e.next].previous = isHead ? kCacheNone : e.previous;
  g_slotOwners[slot] = kCacheNone;
  const std::uint8_t following = e.next;
  e.next = kCacheNone;
  e.previous = kCacheNone;
  return following;
}

void CacheForget(const std::uint8_t* rom, std::uint8_t page, std::uint8_t kind) {
  const std::uint8_t slot = CacheLookup(rom, page, kind, false, nullptr, nullptr);
  if (slot != kCacheNone) CacheRemove(slot);
}

}  // namespace vesk::fs
