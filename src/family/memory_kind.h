// Memory kinds: the FamilySpec field that selects a device's memory protocol, and
// the groups that decide what the library may do with a device's memory. Page
// reading, page writing, EPROM programming, the device check and the file system
// all ask these helpers, so that a kind belongs to the same group everywhere.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

namespace memory_kind {
// The numbers are the header's (VESK_KIND_), which callers use.
inline constexpr std::uint8_t kNone = VESK_KIND_NONE;                      // nothing the library reads or writes
inline constexpr std::uint8_t kScratchpadNvram = VESK_KIND_SCRATCHPAD_NVRAM;  // NVRAM written through a scratchpad
inline constexpr std::uint8_t kEpromCrc8 = VESK_KIND_EPROM_CRC8;  // EPROM, redirection bytes in status memory, CRC-8 reads
inline constexpr std::uint8_t kEpromRedirectionByte = VESK_KIND_EPROM_REDIRECTION_BYTE;  // EPROM, each page read delivers its redirection byte
inline constexpr std::uint8_t kEpromReadAsKind3 = VESK_KIND_EPROM_READ_AS_KIND3;  // EPROM read like kind 3
inline constexpr std::uint8_t kOnePageEeprom = VESK_KIND_ONE_PAGE_EEPROM;  // one-page EEPROM addressed by one byte
inline constexpr std::uint8_t kNvramExtraBytes = VESK_KIND_NVRAM_EXTRA_BYTES;  // scratchpad NVRAM with 8 extra bytes per page
inline constexpr std::uint8_t kEepromWholePages = VESK_KIND_EEPROM_WHOLE_PAGES;  // EEPROM written through a scratchpad, whole pages
inline constexpr std::uint8_t kReadable256Pages = VESK_KIND_READABLE_256_PAGES;  // read in up to 256 pages, written as kind 7
inline constexpr std::uint8_t kEightBytePages = VESK_KIND_EIGHT_BYTE_PAGES;  // memory in 8-byte pages
inline constexpr std::uint8_t kNvramErasedScratchpad = VESK_KIND_NVRAM_ERASED_SCRATCHPAD;  // kind 6 whose scratchpad is erased before each write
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
