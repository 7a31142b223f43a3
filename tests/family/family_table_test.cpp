// The family table's rows, the memory kind groups and the record fills, without a
// session.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "family/family_spec.h"
#include "family/family_table.h"
#include "family/memory_kind.h"

namespace vesk {
namespace {

// Rows are initialized by position and all fields are bytes, so two swapped numbers still compile.
// For example, {0x0B, 63, 3, 8, 39, 1, 32, 8} means data pages 0 to 63, kind 3, bitmap start page
// 8, status pages up to 39, overdrive, 32-byte pages and 8-byte status pages.
struct ExpectedRow {
  std::uint8_t code;
  std::uint8_t highestDataPage, memoryKind, bitmapStartPage, highestStatusPage, overdriveCapable,
      pageLength, statusPageLength;
};

// Every present family with its geometry.
constexpr ExpectedRow kPresentRows[] = {
    {0x01, 0, 0, 0, 0, 1, 0, 0},     {0x02, 0, 0, 0, 0, 0, 0, 0},     {0x04, 15, 1, 0, 0, 0, 32, 0},
    {0x05, 0, 0, 0, 0, 0, 0, 0},     {0x06, 15, 1, 0, 0, 0, 32, 0},   {0x08, 3, 1, 0, 0, 0, 32, 0},
    {0x09, 3, 2, 0, 0, 1, 32, 8},    {0x0A, 63, 1, 1, 0, 1, 32, 0},   {0x0B, 63, 3, 8, 39, 1, 32, 8},
    {0x0C, 255, 1, 1, 0, 1, 32, 0},  {0x0F, 255, 3, 8, 63, 1, 32, 8}, {0x10, 0, 0, 0, 0, 0, 0, 0},
    {0x11, 1, 2, 0, 0, 0, 32, 8},    {0x12, 3, 4, 0, 0, 0, 32, 8},    {0x13, 15, 3, 8, 33, 0, 32, 8},
    {0x14, 0, 5, 0, 0, 0, 32, 0},    {0x15, 0, 0, 0, 0, 1, 0, 0},     {0x16, 0, 0, 0, 0, 0, 0, 0},
    {0x18, 15, 10, 0, 0, 1, 32, 0},  {0x1A, 15, 6, 0, 0, 1, 32, 0},   {0x1C, 3, 6, 0, 0, 1, 32, 0},
    {0x1D, 15, 6, 0, 0, 1, 32, 0},   {0x1F, 0, 0, 0, 0, 0, 32, 0},    {0x20, 2, 9, 0, 0, 1, 8, 0},
    {0x21, 15, 8, 1, 0, 1, 32, 0},   {0x23, 15, 7, 0, 0, 1, 32, 0},   {0x40, 15, 1, 0, 0, 0, 32, 0},
};

// Null means that the code is expected to be absent; the test over all 128 rows uses this to
// decide which checks a row gets. A family added to the table must therefore be added to
// kPresentRows as well.
const ExpectedRow* ExpectedFor(std::uint8_t code) {
  for (const ExpectedRow& e : kPresentRows)
    if (e.code == code) return &e;
  return nullptr;
}

TEST(FamilyTable, PresentRowsCarryTheirGeometry) {
  for (const ExpectedRow& e : kPresentRows) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << int(e.code));
    const FamilyRow* row = FindFamily(e.code);
    // Must stay fatal, because the row is dereferenced right after it.
    ASSERT_NE(row, nullptr);
    const auto& b = row->bytes();
    EXPECT_EQ(b[family_layout::kPresent], 1);
    EXPECT_EQ(row->highestDataPage(), e.highestDataPage);
    EXPECT_EQ(row->memoryKind(), e.memoryKind);
    EXPECT_EQ(row->bitmapStartPage(), e.bitmapStartPage);
    EXPECT_EQ(row->highestStatusPage(), e.highestStatusPage);
    EXPECT_EQ(row->overdriveCapable(), e.overdriveCapable);
    EXPECT_EQ(row->pageLength(), e.pageLength);
    EXPECT_EQ(row->statusPageLength(), e.statusPageLength);
  }
}

// Each text: at most 49 characters, zero-terminated inside its 50 bytes, zeros
// after it, and three comma-separated parts.
void ExpectWellFormedText(const FamilyRow& row) {
  const auto& b = row.bytes();
  // The text is the last field of a row, so it runs from kText to the end of the row's bytes.
  const auto textBegin = b.begin() + family_layout::kText;
  const auto zero = std::find(textBegin, b.end(), 0);
  // Comes before the string is built from text(), which reads up to the first zero and would run
  // past the row if there were none.
  ASSERT_NE(zero, b.end());
  const std::string text(row.text());
  EXPECT_LE(text.size(), 49u);
  EXPECT_TRUE(std::all_of(zero, b.end(), [](std::uint8_t c) { return c == 0; }));
  const auto first = text.find(", ");
  ASSERT_NE(first, std::string::npos) << text;
  // The search starts behind the first separator. For "A, B, C" the separators are at 1 and 4 and
  // the size is 7: 1 > 0, 4 > 3 and 6 < 7 show that none of the three parts is empty.
  const auto second = text.find(", ", first + 2);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_GT(first, 0u) << text;
  EXPECT_GT(second, first + 2) << text;
  EXPECT_LT(second + 2, text.size()) << text;
}

TEST(FamilyTable, EveryOtherRowIsZeroExceptTheNamedAbsentFamily) {
  // Bit 7 of a code is ignored by the lookup, so codes 0 to 127 reach every row.
  for (int code = 0; code < 128; ++code) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << code);
    const FamilyRow& row = FamilyTableRow(static_cast<std::uint8_t>(code));
    if (ExpectedFor(static_cast<std::uint8_t>(code)) != nullptr) {
      ExpectWellFormedText(row);
      continue;
    }
    EXPECT_EQ(FindFamily(static_cast<std::uint8_t>(code)), nullptr);
    const auto& b = row.bytes();
    // Covers all bytes before the text, the present flag among them. They must be zero for 0x24
    // too, whose text alone is filled.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + family_layout::kText, [](std::uint8_t c) { return c == 0; }));
    if (code == 0x24) {
      ExpectWellFormedText(row);
    } else {
      EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == 0; }));
    }
  }
}

TEST(FamilyTable, BitSevenOfTheCodeIsIgnored) {
  const struct {
    std::uint8_t code;
    std::uint8_t rowCode;
  } cases[] = {{0x89, 0x09}, {0x8C, 0x0C}, {0xC0, 0x40}, {0x80, 0x00}, {0xFF, 0x7F}, {0xA4, 0x24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    // Compares addresses, not contents: both codes must lead to the same row object.
    EXPECT_EQ(&FamilyTableRow(c.code), &FamilyTableRow(c.rowCode));
    // For 0x80, 0xFF and 0xA4 both sides are null, so equality alone would not show that a present
    // family is found with bit 7 set; the checks after the loop do that.
    EXPECT_EQ(FindFamily(c.code), FindFamily(c.rowCode));
  }
  ASSERT_NE(FindFamily(0x89), nullptr);
  EXPECT_EQ(FindFamily(0x89)->memoryKind(), memory_kind::kEpromCrc8);
  EXPECT_EQ(FindFamily(0xA4), nullptr);
}

// Kind 0 is in no group, and kind 9 is readable but neither rewritable nor EPROM. Kinds 11 and 255
// lie above the highest kind in kPresentRows, which is 10, and pin down that an unknown kind
// counts as readable only.
TEST(MemoryKind, GroupsCoverEveryKindOnce) {
  const struct {
    std::uint8_t kind;
    bool readable, rewritable, eprom;
  } cases[] = {{0, false, false, false}, {1, true, true, false},  {2, true, false, true},  {3, true, false, true},
               {4, true, false, true},   {5, true, true, false},  {6, true, true, false},  {7, true, true, false},
               {8, true, true, false},   {9, true, false, false}, {10, true, true, false}, {11, true, false, false},
               {255, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(IsReadableKind(c.kind), c.readable);
    EXPECT_EQ(IsRewritableKind(c.kind), c.rewritable);
    EXPECT_EQ(IsEpromKind(c.kind), c.eprom);
  }
}

struct ExpectedDescription {
  std::uint8_t code;
  std::int16_t pageCount, pageLength, statusPageCount, statusPageLength, overdriveCapable, memoryKind;
};

// A page count is the highest page plus one, but zero for kind 0: family 0x1F lists 32-byte pages
// and still gives 0. Status pages are counted in the same way for EPROM kinds only, so highest
// status page 0 means one page for 0x09 and none for 0x14.
TEST(FamilyDescription, WordsAreComputedFromTheRow) {
  const ExpectedDescription cases[] = {
      {0x14, 1, 32, 0, 0, 0, 5},    // one page, kind 5
      {0x05, 0, 0, 0, 0, 0, 0},     // no memory
      {0x1F, 0, 32, 0, 0, 0, 0},    // no memory although a page length is listed
      {0x09, 4, 32, 1, 8, 1, 2},    // EPROM kind 2, highest status page 0
      {0x12, 4, 32, 1, 8, 0, 4},    // EPROM kind 4, highest status page 0
      {0x0B, 64, 32, 40, 8, 1, 3},  // status pages 0..39
      {0x0C, 256, 32, 0, 0, 1, 1},  // 256 pages do not fit the FamilySpec byte
      {0x20, 3, 8, 0, 0, 1, 9},     // 8-byte pages
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << int(c.code));
    std::array<std::uint8_t, VESK_FAMILY_DESCRIPTION_SIZE> bytes;
    bytes.fill(0xEE);
    const FamilyDescription d(bytes.data());
    // Dereferenced without a check, so each code in the cases must belong to a present family.
    const FamilyRow& row = *FindFamily(c.code);
    d.fillFrom(row);
    EXPECT_EQ(d.pageCount(), c.pageCount);
    EXPECT_EQ(d.pageLength(), c.pageLength);
    EXPECT_EQ(d.statusPageCount(), c.statusPageCount);
    EXPECT_EQ(d.statusPageLength(), c.statusPageLength);
    EXPECT_EQ(d.overdriveCapable(), c.overdriveCapable);
    EXPECT_EQ(d.memoryKind(), c.memoryKind);
    // Little-endian words: 256 pages are bytes 0x00 0x01.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.pageCount);
    // Bytes 12..63 are not written; the text is copied with its zero and nothing after.
    EXPECT_TRUE(std::all_of(bytes.begin() + 12, bytes.begin() + 64, [](std::uint8_t b) { return b == 0xEE; }));
    const std::size_t length = std::strlen(row.text());
    // The length plus one takes the terminating zero into the comparison.
    EXPECT_EQ(std::memcmp(bytes.data() + 64, row.text(), length + 1), 0);
    // The rest of the text field keeps the caller's bytes, so a reader must stop at the zero and
    // not take the whole field.
    EXPECT_TRUE(std::all_of(bytes.begin() + 64 + length + 1, bytes.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
}

TEST(FamilySpec, BytesOneToFiveAreTheRowsAndByteZeroIsKept) {
  for (const std::uint8_t code : {0x0B, 0x0C, 0x13, 0x20}) {
    SCOPED_TRACE(int(code));
    std::array<std::uint8_t, VESK_FAMILY_SPEC_SIZE> bytes;
    bytes.fill(0xEE);
    const FamilyRow& row = *FindFamily(code);
    // The temporary is a view that writes through to the array; the second view below reads the
    // same bytes back through the accessors.
    FamilySpec(bytes.data()).fillFrom(row);
    EXPECT_EQ(bytes[0], 0xEE);
    // The index is the same on both sides: byte i of the record is byte i of the row, with no
    // shift.
    for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], row.bytes()[i]) << i;
    const FamilySpec spec(bytes.data());
    EXPECT_EQ(spec.highestDataPage(), row.highestDataPage());
    EXPECT_EQ(spec.memoryKind(), row.memoryKind());
    EXPECT_EQ(spec.bitmapStartPage(), row.bitmapStartPage());
    EXPECT_EQ(spec.highestStatusPage(), row.highestStatusPage());
    EXPECT_EQ(spec.overdriveCapable(), row.overdriveCapable());
  }
}

}  // namespace
}  // namespace vesk
