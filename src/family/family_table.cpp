/*
 * Builds the 128-row family table at compile time and answers lookups by family code. A short list
 * pairs each code with its row; BuildTable spreads that list into an array indexed by code, so a
 * lookup is one masked index with no search. FamilyTableRow hands out whichever row the index
 * hits, and FindFamily goes through it and turns a row that is not present into null. The array is
 * constant, so the references and pointers handed out stay valid for the whole run and need no
 * locking.
 */
#include "family/family_table.h"

#include "family/memory_kind.h"

namespace vesk {

namespace {

using namespace memory_kind;

// Must stay 1: FamilyRow::present() compares with exactly 1, so another value would make
// FindFamily return null for the listed families.
constexpr std::uint8_t kKnown = 1;
constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kOverdrive = 1;
constexpr std::uint8_t kNormalOnly = 0;
// In bytes. Family 0x04 shows how the fields fit together: highest page 15 means 16 pages, and 16
// * 32 * 8 = 4096 bits, as its text says.
constexpr std::uint8_t kDataPage = 32;
constexpr std::uint8_t kSmallPage = 8;
constexpr std::uint8_t kStatusPage = 8;
// A highest status page of 0 is ambiguous by itself. FamilyStatusPageCount settles it by memory
// kind: 0x09 is an EPROM and gets 1 page, 0x06 is not and gets 0.
constexpr std::uint8_t kNoStatus = 0;

// The code sits beside the row because the 58 row bytes do not hold it; it only decides the row's
// index.
struct TableEntry {
  std::uint8_t code;
  FamilyRow row;
};

// Part names of our own: "VR24" and the family code in hex for the module form,
// "VK24" for the key form. Fields: present, highest data page, memory kind,
// bitmap start page, highest status page, overdrive-capable, page length, status
// page length.
constexpr TableEntry kEntries[] = {
    {0x01, {{kKnown, 0, kNone, 0, 0, kOverdrive, 0, kNoStatus}, "VR2401, VK2401, serial number only"}},
    {0x02, {{kKnown, 0, kNone, 0, 0, kNormalOnly, 0, kNoStatus}, "VR2402, VK2402, key with protected memory areas"}},
    {0x04, {{kKnown, 15, kScratchpadNvram, 0, 0, kNormalOnly, kDataPage, kNoStatus},
            "VR2404, VK2404, 4096-bit NVRAM, real-time clock"}},
    {0x05, {{kKnown, 0, kNone, 0, 0, kNormalOnly, 0, kNoStatus}, "VR2405, VK2405, single addressable switch"}},
    {0x06, {{kKnown, 15, kScratchpadNvram, 0, 0, kNormalOnly, kDataPage, kNoStatus}, "VR2406, VK2406, 4096-bit NVRAM"}},
    {0x08, {{kKnown, 3, kScratchpadNvram, 0, 0, kNormalOnly, kDataPage, kNoStatus}, "VR2408, VK2408, 1024-bit NVRAM"}},
    {0x09, {{kKnown, 3, kEpromCrc8, 0, 0, kOverdrive, kDataPage, kStatusPage}, "VR2409, VK2409, 1024-bit EPROM"}},
    {0x0A, {{kKnown, 63, kScratchpadNvram, 1, 0, kOverdrive, kDataPage, kNoStatus}, "VR240A, VK240A, 16-kilobit NVRAM"}},
    {0x0B, {{kKnown, 63, kEpromRedirectionByte, 8, 39, kOverdrive, kDataPage, kStatusPage},
            "VR240B, VK240B, 16-kilobit EPROM"}},
    {0x0C, {{kKnown, 255, kScratchpadNvram, 1, 0, kOverdrive, kDataPage, kNoStatus}, "VR240C, VK240C, 64-kilobit NVRAM"}},
    {0x0F, {{kKnown, 255, kEpromRedirectionByte, 8, 63, kOverdrive, kDataPage, kStatusPage},
            "VR240F, VK240F, 64-kilobit EPROM"}},
    {0x10, {{kKnown, 0, kNone, 0, 0, kNormalOnly, 0, kNoStatus}, "VR2410, VK2410, thermometer, alarm trip points"}},
    {0x11, {{kKnown, 1, kEpromCrc8, 0, 0, kNormalOnly, kDataPage, kStatusPage}, "VR2411, VK2411, 512-bit EPROM"}},
    {0x12, {{kKnown, 3, kEpromReadAsKind3, 0, 0, kNormalOnly, kDataPage, kStatusPage},
            "VR2412, VK2412, dual switch with 1024-bit EPROM"}},
    {0x13, {{kKnown, 15, kEpromRedirectionByte, 8, 33, kNormalOnly, kDataPage, kStatusPage},
            "VR2413, VK2413, 4096-bit EPROM"}},
    {0x14, {{kKnown, 0, kOnePageEeprom, 0, 0, kNormalOnly, kDataPage, kNoStatus},
            "VR2414, VK2414, 256-bit EEPROM with 64-bit OTP"}},
    {0x15, {{kKnown, 0, kNone, 0, 0, kOverdrive, 0, kNoStatus}, "VR2415, VK2415, lock processor"}},
    {0x16, {{kKnown, 0, kNone, 0, 0, kNormalOnly, 0, kNoStatus}, "VR2416, VK2416, cryptographic processor"}},
    {0x18, {{kKnown, 15, kNvramErasedScratchpad, 0, 0, kOverdrive, kDataPage, kNoStatus},
            "VR2418, VK2418, 4096-bit memory with SHA engine"}},
    {0x1A, {{kKnown, 15, kNvramExtraBytes, 0, 0, kOverdrive, kDataPage, kNoStatus},
            "VR241A, VK241A, 4096-bit transaction memory"}},
    {0x1C, {{kKnown, 3, kNvramExtraBytes, 0, 0, kOverdrive, kDataPage, kNoStatus},
            "VR241C, VK241C, 1024-bit RAM with counter inputs"}},
    {0x1D, {{kKnown, 15, kNvramExtraBytes, 0, 0, kOverdrive, kDataPage, kNoStatus},
            "VR241D, VK241D, 4096-bit RAM with counter inputs"}},
    // A coupler has no memory, yet the table gives it the usual page length.
    {0x1F, {{kKnown, 0, kNone, 0, 0, kNormalOnly, kDataPage, kNoStatus}, "VR241F, VK241F, bus branch coupler"}},
    {0x20, {{kKnown, 2, kEightBytePages, 0, 0, kOverdrive, kSmallPage, kNoStatus},
            "VR2420, VK2420, four-channel A/D converter"}},
    {0x21, {{kKnown, 15, kReadable256Pages, 1, 0, kOverdrive, kDataPage, kNoStatus},
            "VR2421, VK2421, temperature logger"}},
    {0x23, {{kKnown, 15, kEepromWholePages, 0, 0, kOverdrive, kDataPage, kNoStatus}, "VR2423, VK2423, 4096-bit EEPROM"}},
    // Named, but the library does not handle this family: its row is not present.
    {0x24, {{kUnknown, 0, kNone, 0, 0, kNormalOnly, 0, kNoStatus}, "VR2424, VK2424, real-time clock"}},
    {0x40, {{kKnown, 15, kScratchpadNvram, 0, 0, kNormalOnly, kDataPage, kNoStatus},
            "VR2440, VK2440, battery clock with 4096-bit NVRAM"}},
};

// Entries may be listed in any order, since each is placed by its code.
consteval std::array<FamilyRow, family_layout::kRowCount> BuildTable() {
  std::array<FamilyRow, family_layout::kRowCount> table{};
  std::array<bool, family_layout::kRowCount> listed{};
  for (const TableEntry& entry : kEntries) {
    // A code listed twice, or one with bit 7 set, stops the build here.
    if (entry.code > family_layout::kFamilyCodeMask || listed[entry.code]) throw "bad family table entry";
    // Tracked apart from the row's present flag, because 0x24 is listed with that flag 0 and a
    // second 0x24 entry would otherwise go unnoticed.
    listed[entry.code] = true;
    table[entry.code] = entry.row;
  }
  // Codes without an entry, such as 0x03, keep their all-zero row and so read as not present.
  return table;
}

constexpr std::array<FamilyRow, family_layout::kRowCount> kTable = BuildTable();

}  // namespace

// The mask keeps the index within 0..127 for every byte value: 0x8C gives row 0x0C. The row may be
// one that is not present, so callers check present() or use FindFamily.
const FamilyRow& FamilyTableRow(std::uint8_t familyCode) {
  return kTable[familyCode & family_layout::kFamilyCodeMask];
}

// Null also covers 0x24, which has a text but is not present; CurrentFamilyRow reports null as
// VESK_BUS_UNKNOWN_FAMILY.
const FamilyRow* FindFamily(std::uint8_t familyCode) {
  const FamilyRow& row = FamilyTableRow(familyCode);
  return row.present() ? &row : nullptr;
}

}  // namespace vesk
