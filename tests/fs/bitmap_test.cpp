// The bitmap copy's arithmetic, without a bus: free bytes, marking pages, and the
// lowest free pages.
#include <gtest/gtest.h>

#include "fs/core/bitmap.h"

namespace vesk::fs {
namespace {

DeviceSpec Spec(std::uint8_t highestDataPage, std::uint8_t kind) {
  DeviceSpec spec;
  spec.bytes[family_spec_layout::kHighestDataPage] = highestDataPage;
  spec.bytes[family_spec_layout::kMemoryKind] = kind;
  return spec;
}

// A set bit means a taken page, and page p is bit p % 8 of byte p / 8. 0x09 takes pages 0 and 3 of
// 16, so 14 pages of 28 bytes, 392 bytes, stay free.
TEST(Bitmap, FreeBytesCountsFreePagesOfTheDeviceOnly) {
  BitmapCopy bitmap{};
  bitmap[0] = 0x09;     // pages 0 and 3
  bitmap[2] = 0xFF;     // beyond a 16-page device: not counted
  EXPECT_EQ(FreeBytes(Spec(15, 1), bitmap), 14 * 28);
  bitmap.fill(0xFF);
  EXPECT_EQ(FreeBytes(Spec(255, 1), bitmap), 0);
  bitmap.fill(0);
  EXPECT_EQ(FreeBytes(Spec(255, 1), bitmap), 256 * 28);
}

TEST(Bitmap, MarkPageBeyondTheDeviceChangesNothing) {
  BitmapCopy bitmap{};
  // Page 16 is the first one behind highest page 15. The null state buffer serves here because
  // these calls work on the copy alone.
  EXPECT_EQ(MarkPage(0, nullptr, Spec(15, 1), 16, true, bitmap), 0);
  EXPECT_EQ(bitmap, BitmapCopy{});
  EXPECT_EQ(MarkPage(0, nullptr, Spec(15, 1), 9, true, bitmap), 1);
  // Page 9 is bit 1 of byte 1, hence 0x02.
  EXPECT_EQ(bitmap[1], 0x02);
  EXPECT_EQ(MarkPage(0, nullptr, Spec(15, 1), 9, false, bitmap), 1);
  EXPECT_EQ(bitmap[1], 0x00);
}

TEST(Bitmap, AnEpromPageIsNotFreedWithoutAProgramJob) {
  BitmapCopy bitmap{};
  bitmap[0] = 0x04;
  // The call returns 1 although the bit stays set, so the result does not tell a caller that the
  // page became free.
  EXPECT_EQ(MarkPage(0, nullptr, Spec(3, 2), 2, false, bitmap), 1);
  EXPECT_EQ(bitmap[0], 0x04);
}

struct FreePagesCase {
  const char* what;
  BitmapCopy bitmap;
  std::uint8_t highest;
  int first;   // expected, -1: left as set (0xEE)
  int second;
};

class FindFree : public ::testing::TestWithParam<FreePagesCase> {};

TEST_P(FindFree, GivesTheLowestTwoFreePages) {
  // Preset because FindFreePages leaves an output alone when it finds no page for it; 0xEE is also
  // page number 238, which no case expects.
  std::uint8_t first = 0xEE;
  std::uint8_t second = 0xEE;
  FindFreePages(GetParam().bitmap, first, second, GetParam().highest);
  EXPECT_EQ(first, GetParam().first < 0 ? 0xEE : GetParam().first);
  EXPECT_EQ(second, GetParam().second < 0 ? 0xEE : GetParam().second);
}

BitmapCopy Full() {
  BitmapCopy b;
  b.fill(0xFF);
  return b;
}
BitmapCopy FullBut(unsigned page) {
  BitmapCopy b = Full();
  // Clears one bit: for page 200 that is bit 0 of byte 25.
  b[page / 8] = static_cast<std::uint8_t>(b[page / 8] & ~(1u << (page % 8)));
  return b;
}
BitmapCopy FullBut(unsigned a, unsigned b) {
  BitmapCopy c = FullBut(a);
  c[b / 8] = static_cast<std::uint8_t>(c[b / 8] & ~(1u << (b % 8)));
  return c;
}

// The cases include both edges of the range: page 255 is still found when it is the highest page,
// and free page 16 is not reported when the highest is 15. The labels become test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFree,
    ::testing::Values(FreePagesCase{"OnlyPage7", FullBut(7), 15, 7, -1},
                      FreePagesCase{"TwoApart", FullBut(3, 200), 255, 3, 200},
                      FreePagesCase{"Page255", FullBut(255), 255, 255, -1},
                      FreePagesCase{"BeyondTheDevice", FullBut(16), 15, -1, -1},
                      FreePagesCase{"NoneFree", Full(), 255, -1, -1}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vesk::fs
