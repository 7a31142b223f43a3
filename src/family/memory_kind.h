// Memory kinds: the FamilySpec field that selects a device's memory protocol, and
// the groups that decide what the library may do with a device's memory. Page
// reading, page writing, EPROM programming, the device check and the file system
// all ask these helpers, so that a kind belongs to the same group everywhere.
#pragma once

#include <cstdint>

namespace vesk {

namespace memory_kind {
inline constexpr std::uint8_t kNone = 0;                   // nothing the library reads or writes
inline constexpr std::uint8_t kScratchpadNvram = 1;        // NVRAM written through a scratchpad
inline constexpr std::uint8_t kEpromCrc8 = 2;              // EPROM, redirection bytes in status memory, CRC-8 reads
inline constexpr std::uint8_t kEpromRedirectionByte = 3;   // EPROM, each page read delivers its redirection byte
inline constexpr std::uint8_t kEpromReadAsKind3 = 4;       // EPROM read like kind 3
inline constexpr std::uint8_t kOnePageEeprom = 5;          // one-page EEPROM addressed by one byte
inline constexpr std::uint8_t kNvramExtraBytes = 6;        // scratchpad NVRAM with 8 extra bytes per page
inline constexpr std::uint8_t kEepromWholePages = 7;       // EEPROM written through a scratchpad, whole pages
inline constexpr std::uint8_t kReadable256Pages = 8;       // read in up to 256 pages, written as kind 7
inline constexpr std::uint8_t kEightBytePages = 9;         // memory in 8-byte pages
inline constexpr std::uint8_t kNvramErasedScratchpad = 10; // kind 6 whose scratchpad is erased before each write
inline constexpr std::uint8_t kHighestKnown = kNvramErasedScratchpad;
}  // namespace memory_kind

// Kinds whose pages are written directly (through LkWritePacket).
constexpr bool IsRewritableKind(std::uint8_t kind) {
  using namespace memory_kind;
  return kind == kScratchpadNvram || kind == kOnePageEeprom || kind == kNvramExtraBytes ||
         kind == kEepromWholePages || kind == kReadable256Pages || kind == kNvramErasedScratchpad;
}

// One-time-programmable kinds: written only through a program job opened for the
// device itself, and the only kinds a program job can belong to.
constexpr bool IsEpromKind(std::uint8_t kind) {
  using namespace memory_kind;
  return kind == kEpromCrc8 || kind == kEpromRedirectionByte || kind == kEpromReadAsKind3;
}

// Every kind except "no memory" may be read, including kinds the library cannot
// write (9 and any value above 10).
constexpr bool IsReadableKind(std::uint8_t kind) { return kind != memory_kind::kNone; }

}  // namespace vesk
