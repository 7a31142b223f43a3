// The two records that describe the current device's family, filled from the
// family table by GetFamilySpec and LkGetFamilySpec (both exported, vesk32.h).
//
// FamilySpec (6 bytes, the library's own working record):
//   byte 0     not written
//   bytes 1..5 highest data page, memory kind, bitmap start page, highest status
//              page, overdrive-capable (row bytes 1..5 unchanged)
//
// FamilyDescription (the application's record; signed 16-bit little-endian words):
//   0 page count, 2 page length, 4 status page count, 6 status page length,
//   8 overdrive-capable, 10 memory kind; bytes 12..63 not written;
//   64.. the family text with its zero, at most 50 bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dispatch/vesk32.h"
#include "family/family_table.h"

namespace vesk {

namespace family_spec_layout {
inline constexpr std::size_t kHighestDataPage = VESK_FAMILY_SPEC_HIGHEST_DATA_PAGE;
inline constexpr std::size_t kMemoryKind = VESK_FAMILY_SPEC_MEMORY_KIND;
inline constexpr std::size_t kBitmapStartPage = VESK_FAMILY_SPEC_BITMAP_START_PAGE;
inline constexpr std::size_t kHighestStatusPage = VESK_FAMILY_SPEC_HIGHEST_STATUS_PAGE;
inline constexpr std::size_t kOverdriveCapable = VESK_FAMILY_SPEC_OVERDRIVE_CAPABLE;
inline constexpr std::size_t kSize = 6;
static_assert(kSize == VESK_FAMILY_SPEC_SIZE);
// FamilySpec bytes 1..5 are the row's bytes 1..5 in the same order.
static_assert(kHighestDataPage == family_layout::kHighestDataPage &&
              kOverdriveCapable == family_layout::kOverdriveCapable);
}  // namespace family_spec_layout

namespace family_description_layout {
inline constexpr std::size_t kPageCount = VESK_DESCRIPTION_PAGE_COUNT;
inline constexpr std::size_t kPageLength = VESK_DESCRIPTION_PAGE_LENGTH;
inline constexpr std::size_t kStatusPageCount = VESK_DESCRIPTION_STATUS_PAGE_COUNT;
inline constexpr std::size_t kStatusPageLength = VESK_DESCRIPTION_STATUS_PAGE_LENGTH;
inline constexpr std::size_t kOverdriveCapable = VESK_DESCRIPTION_OVERDRIVE_CAPABLE;
inline constexpr std::size_t kMemoryKind = VESK_DESCRIPTION_MEMORY_KIND;
inline constexpr std::size_t kText = VESK_DESCRIPTION_TEXT;
inline constexpr std::size_t kTextCapacity = family_layout::kTextCapacity;
inline constexpr std::size_t kSize = kText + kTextCapacity;
static_assert(kMemoryKind + 2 == 12);
static_assert(kSize == VESK_FAMILY_DESCRIPTION_SIZE);
}  // namespace family_description_layout

// View of a 6-byte FamilySpec record. A default view is "no record".
class FamilySpec {
 public:
  FamilySpec() = default;
  explicit FamilySpec(std::uint8_t* bytes) : p_(bytes) {}
  explicit operator bool() const { return p_ != nullptr; }
  std::uint8_t* bytes() const { return p_; }

  std::uint8_t highestDataPage() const { return p_[family_spec_layout::kHighestDataPage]; }
  std::uint8_t memoryKind() const { return p_[family_spec_layout::kMemoryKind]; }
  std::uint8_t bitmapStartPage() const { return p_[family_spec_layout::kBitmapStartPage]; }
  std::uint8_t highestStatusPage() const { return p_[family_spec_layout::kHighestStatusPage]; }
  std::uint8_t overdriveCapable() const { return p_[family_spec_layout::kOverdriveCapable]; }

  // Copies row bytes 1..5; byte 0 is left as it was.
  void fillFrom(const FamilyRow& row) const;

 private:
  std::uint8_t* p_ = nullptr;
};

// The current device's FamilySpec held by value, as the device check or
// GetFamilySpec fills it: what every memory routine and file call knows of the
// device.
struct DeviceSpec {
  std::array<std::uint8_t, family_spec_layout::kSize> bytes{};
  FamilySpec view() { return FamilySpec(bytes.data()); }
  std::uint8_t highestDataPage() const { return bytes[family_spec_layout::kHighestDataPage]; }
  std::uint8_t memoryKind() const { return bytes[family_spec_layout::kMemoryKind]; }
  std::uint8_t bitmapStartPage() const { return bytes[family_spec_layout::kBitmapStartPage]; }
  std::uint8_t highestStatusPage() const { return bytes[family_spec_layout::kHighestStatusPage]; }
  bool overdriveCapable() const { return bytes[family_spec_layout::kOverdriveCapable] != 0; }
  unsigned pageCount() const { return highestDataPage() + 1u; }
  // Bytes of the page bitmap, rounded up: ceil(page count / 8).
  unsigned bitmapBytes() const { return (pageCount() + 7u) / 8u; }
};

// View of the application's FamilyDescription record (at least 114 bytes).
class FamilyDescription {
 public:
  FamilyDescription() = default;
  explicit FamilyDescription(std::uint8_t* bytes) : p_(bytes) {}
  explicit operator bool() const { return p_ != nullptr; }
  std::uint8_t* bytes() const { return p_; }

  std::int16_t pageCount() const { return Word(family_description_layout::kPageCount); }
  std::int16_t pageLength() const { return Word(family_description_layout::kPageLength); }
  std::int16_t statusPageCount() const { return Word(family_description_layout::kStatusPageCount); }
  std::int16_t statusPageLength() const { return Word(family_description_layout::kStatusPageLength); }
  std::int16_t overdriveCapable() const { return Word(family_description_layout::kOverdriveCapable); }
  std::int16_t memoryKind() const { return Word(family_description_layout::kMemoryKind); }
  const char* text() const { return reinterpret_cast<const char*>(p_ + family_description_layout::kText); }

  // Writes the six words and the text; bytes 12..63 and the bytes after the
  // text's zero are left as they were.
  void fillFrom(const FamilyRow& row) const;

 private:
  std::int16_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::int16_t value) const;

  std::uint8_t* p_ = nullptr;
};

// Data pages of a family: highest data page + 1, except 0 for a family whose
// highest data page and memory kind are both 0 (no memory at all).
std::int16_t FamilyPageCount(const FamilyRow& row);
// Status pages of a family: highest status page + 1 when that is not 0 or the
// family is an EPROM kind (whose single status page is page 0); else 0.
std::int16_t FamilyStatusPageCount(const FamilyRow& row);

}  // namespace vesk
