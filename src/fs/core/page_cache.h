// The process-wide page cache: images of recently read or written packets and of
// 8-byte status pages, keyed by the device's ROM number, the page and the kind of
// image, so that a second read of a page within eight seconds costs no bus traffic.
//
// 254 slots in 254 bucket chains (doubly linked, new entries at the head). Each
// entry remembers the tick count of its last store; it is fresh while fewer than
// 8000 ms have elapsed since then. Ages are compared as elapsed times (now − stored,
// unsigned), so the wrap of the 32-bit millisecond tick (every 49.7 days) neither
// keeps an old entry fresh nor makes eviction pick the newest one.
//
// Each entry also remembers where it came from: the port and the session (its stamp,
// dispatch/session_starts.h) in which it was stored. The cache itself only keeps
// that origin; the packet I/O decides what it means (packet_io.h): an image from an
// earlier session still serves a plain read within its eight seconds, but never a
// read that a change to the device builds on.
//
// No lock: callers enter the file system from one thread at a time.
#pragma once

#include <cstdint>

namespace vesk::fs {

inline constexpr std::uint8_t kCacheSlots = 254;
inline constexpr std::uint8_t kCacheNone = 0xFF;
inline constexpr std::uint32_t kCacheLifetimeMs = 8000;
// Length byte: bits 0..4 the data byte count (above 29: no usable data), bit 6 a
// redirection entry (data byte 0 is the page to read instead), bit 7 a status-page
// image. Bit 6 is not part of the key.
inline constexpr std::uint8_t kCacheLengthMask = 0x1F;
inline constexpr std::uint8_t kCacheRedirection = 0x40;
inline constexpr std::uint8_t kCacheStatusPage = 0x80;
inline constexpr std::uint8_t kCachePacket = 0x00;
inline constexpr std::uint8_t kCacheMaxData = 29;

// The port (type in bits 4..7, number in bits 0..3) and the session stamp under
// which an image was stored. The default origin is that of no session.
struct CacheOrigin {
  std::uint8_t port = 0;
  std::uint32_t session = 0;
};

// Empties the table, and with it every port's redirection map (bus/redirection_map.h)
// and the records of the chains walked (chain_record.h). The library's attach runs it
// before anything else; the first lookup after load runs it as well.
void ResetPageCache();

std::uint8_t CacheBucket(const std::uint8_t* rom, std::uint8_t page);
// Finds the entry of (rom, page, kind). With `read` clear it neither tests the age
// nor copies. With `read` set it drops stale entries of the bucket on the way and
// copies the data and the whole length byte out. Slot, or kCacheNone.
std::uint8_t CacheLookup(const std::uint8_t* rom, std::uint8_t page, std::uint8_t kind, bool read,
                         std::uint8_t* dataOut, std::uint8_t* lengthOut);
// Stores (or refreshes in place) an image, with the origin it now has; returns its
// slot.
std::uint8_t CacheStore(const std::uint8_t* rom, std::uint8_t page, const std::uint8_t* data,
                        std::uint8_t lengthByte, CacheOrigin origin = {});
// The origin of a used slot's image.
CacheOrigin CacheEntryOrigin(std::uint8_t slot);
// Removes every entry that the port stored in another session than `current`.
void CacheForgetEarlierSessions(CacheOrigin current);
// Removes a slot from its chain; returns the slot that followed it, or kCacheNone.
std::uint8_t CacheRemove(std::uint8_t slot);
// Removes the entry of (rom, page, kind) if there is one, fresh or not.
void CacheForget(const std::uint8_t* rom, std::uint8_t page, std::uint8_t kind);

}  // namespace vesk::fs
