// The built-in family table: what the library knows about the memory of each
// device family, indexed by the family code (the first byte of a ROM number).
//
// 128 rows of 58 bytes, row f for family code f. A code with bit 7 set uses the row
// of its low seven bits. Rows of unknown families are all zero; a row may carry a
// text without being present (family 0x24).
//
//   byte 0      present flag (1 = known)
//   byte 1      highest data page (pages - 1)
//   byte 2      memory kind (memory_kind.h)
//   byte 3      bitmap start page of the file system when not in the root page
//   byte 4      highest status page (8-byte status pages)
//   byte 5      overdrive-capable
//   byte 6      data page length in bytes
//   byte 7      status page length in bytes (0 = no status memory)
//   bytes 8..57 family text "part name, alternate part name, description",
//               at most 49 characters and a terminating zero
//
// The table needs no session: the simulated bus and the command-line tool read
// the geometry from it as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk {

namespace family_layout {
inline constexpr std::size_t kPresent = 0;
inline constexpr std::size_t kHighestDataPage = 1;
inline constexpr std::size_t kMemoryKind = 2;
inline constexpr std::size_t kBitmapStartPage = 3;
inline constexpr std::size_t kHighestStatusPage = 4;
inline constexpr std::size_t kOverdriveCapable = 5;
inline constexpr std::size_t kPageLength = 6;
inline constexpr std::size_t kStatusPageLength = 7;
inline constexpr std::size_t kText = 8;
inline constexpr std::size_t kTextCapacity = 50;  // 49 characters and the zero
inline constexpr std::size_t kRowSize = 58;
inline constexpr std::size_t kRowCount = 128;
inline constexpr std::uint8_t kFamilyCodeMask = 0x7F;
static_assert(kText + kTextCapacity == kRowSize);
static_assert(kFamilyCodeMask + 1 == kRowCount);
}  // namespace family_layout

// The geometry of one family, as the table lists it (the text comes separately).
struct FamilyGeometry {
  std::uint8_t present = 0;
  std::uint8_t highestDataPage = 0;
  std::uint8_t memoryKind = 0;
  std::uint8_t bitmapStartPage = 0;
  std::uint8_t highestStatusPage = 0;
  std::uint8_t overdriveCapable = 0;
  std::uint8_t pageLength = 0;
  std::uint8_t statusPageLength = 0;
};

// One 58-byte row of the table, its bytes reached through named accessors.
class FamilyRow {
 public:
  constexpr FamilyRow() = default;
  // A row from its geometry and text; a text longer than 49 characters does not
  // compile.
  template <std::size_t N>
  consteval FamilyRow(const FamilyGeometry& g, const char (&text)[N]) {
    static_assert(N <= family_layout::kTextCapacity, "family text longer than 49 characters");
    using namespace family_layout;
    bytes_[kPresent] = g.present;
    bytes_[kHighestDataPage] = g.highestDataPage;
    bytes_[kMemoryKind] = g.memoryKind;
    bytes_[kBitmapStartPage] = g.bitmapStartPage;
    bytes_[kHighestStatusPage] = g.highestStatusPage;
    bytes_[kOverdriveCapable] = g.overdriveCapable;
    bytes_[kPageLength] = g.pageLength;
    bytes_[kStatusPageLength] = g.statusPageLength;
    for (std::size_t i = 0; i < N; ++i) bytes_[kText + i] = static_cast<std::uint8_t>(text[i]);
  }

  constexpr bool present() const { return bytes_[family_layout::kPresent] == 1; }
  constexpr std::uint8_t highestDataPage() const { return bytes_[family_layout::kHighestDataPage]; }
  constexpr std::uint8_t memoryKind() const { return bytes_[family_layout::kMemoryKind]; }
  constexpr std::uint8_t bitmapStartPage() const { return bytes_[family_layout::kBitmapStartPage]; }
  constexpr std::uint8_t highestStatusPage() const { return bytes_[family_layout::kHighestStatusPage]; }
  constexpr std::uint8_t overdriveCapable() const { return bytes_[family_layout::kOverdriveCapable]; }
  constexpr std::uint8_t pageLength() const { return bytes_[family_layout::kPageLength]; }
  constexpr std::uint8_t statusPageLength() const { return bytes_[family_layout::kStatusPageLength]; }
  // The family text, zero-terminated (empty for rows without one).
  const char* text() const { return reinterpret_cast<const char*>(bytes_.data() + family_layout::kText); }
  // The raw 58 bytes of the row.
  constexpr const std::array<std::uint8_t, family_layout::kRowSize>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, family_layout::kRowSize> bytes_{};
};
static_assert(sizeof(FamilyRow) == family_layout::kRowSize);

// The row of a family code (bit 7 ignored), present or not.
const FamilyRow& FamilyTableRow(std::uint8_t familyCode);

// The row of a known family (bit 7 of the code ignored), or null when the family
// is not present in the table.
const FamilyRow* FindFamily(std::uint8_t familyCode);

}  // namespace vesk
