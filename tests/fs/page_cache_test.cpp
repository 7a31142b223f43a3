// The page cache: ageing by elapsed time (also across the wrap of the 32-bit tick),
// keys, refresh in place, eviction of the oldest entry; and on the bus, a second
// listing within 8 s costs no slot while one after 8 s reads the device again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"
#include "platform/test_seams.h"

namespace vesk::testing {
namespace {

using fs::CacheLookup;
using fs::CacheStore;
using fs::kCacheNone;

using Key = std::array<std::uint8_t, 8>;
constexpr Key kRomA = {0x04, 0x12, 0x34, 0, 0, 0, 0, 0x56};
constexpr Key kRomB = {0x0C, 0x12, 0x34, 9, 9, 9, 9, 0x56};  // bytes 1, 2, 7 as A: same buckets

class PageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::SetTickOverride(1000);
    fs::ResetPageCache();
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }
  void At(std::uint32_t tick) { platform::testing::SetTickOverride(tick); }
  // The data length found by a reading lookup, or -1 for a miss.
  int Read(const Key& rom, std::uint8_t page, std::uint8_t kind = fs::kCachePacket) {
    std::array<std::uint8_t, 29> data{};
    std::uint8_t length = 0;
    if (CacheLookup(rom.data(), page, kind, true, data.data(), &length) == kCacheNone) return -1;
    lastData = data;
    return length & fs::kCacheLengthMask;
  }
  void Store(const Key& rom, std::uint8_t page, std::uint8_t length, std::uint8_t fill) {
    std::array<std::uint8_t, 29> data{};
    data.fill(fill);
    CacheStore(rom.data(), page, data.data(), length);
  }
  std::array<std::uint8_t, 29> lastData{};
};

TEST(PageCacheBucket, MixesRomBytesOneTwoSevenWithThePage) {
  // 0x12 << 12 | 0x34 << 8 | 0x56 << 4 | 0x78 = 0x13578 = 79224, mod 254 = 230.
  EXPECT_EQ(fs::CacheBucket(kRomA.data(), 0x78), 230);
  EXPECT_EQ(fs::CacheBucket(kRomB.data(), 0x78), 230);
}

struct AgeCase {
  std::uint32_t storedAt;
  std::uint32_t readAt;
  bool found;
};

class PageCacheAge : public PageCache, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(PageCacheAge, AnEntryLivesForEightSecondsFromItsStore) {
  At(GetParam().storedAt);
  Store(kRomA, 3, 5, 0x11);
  At(GetParam().readAt);
  EXPECT_EQ(Read(kRomA, 3), GetParam().found ? 5 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, PageCacheAge,
    ::testing::Values(AgeCase{1000, 1000 + 7999, true}, AgeCase{1000, 1000 + 8000, true},
                      AgeCase{1000, 1000 + 8001, false},
                      // Stored just before the 32-bit tick wraps: still fresh just after,
                      // stale eight seconds later (a stored+8000 expiry would have wrapped
                      // to a small number and kept it fresh for weeks).
                      AgeCase{0xFFFFFF00u, 0x00000100u, true}, AgeCase{0xFFFFFF00u, 0x00002000u, false},
                      AgeCase{0xFFFFFFFFu, 0x00001F3Fu, true}));

TEST_F(PageCache, AStaleEntryMissesAndIsDroppedWhileALookupWithoutReadStillFindsIt) {
  Store(kRomA, 3, 5, 0x11);
  At(1000 + 9000);
  EXPECT_NE(CacheLookup(kRomA.data(), 3, fs::kCachePacket, false, nullptr, nullptr), kCacheNone);
  EXPECT_EQ(Read(kRomA, 3), -1);
  EXPECT_EQ(CacheLookup(kRomA.data(), 3, fs::kCachePacket, false, nullptr, nullptr), kCacheNone);
}

TEST_F(PageCache, KeysSeparateDevicesKindsAndPagesButNotRedirections) {
  Store(kRomA, 3, 4, 0x11);
  Store(kRomB, 3, 6, 0x22);
  Store(kRomA, 3, 8 | fs::kCacheStatusPage, 0x33);
  EXPECT_EQ(Read(kRomA, 3), 4);
  EXPECT_EQ(lastData[0], 0x11);
  EXPECT_EQ(Read(kRomB, 3), 6);
  EXPECT_EQ(lastData[0], 0x22);
  EXPECT_EQ(Read(kRomA, 3, fs::kCacheStatusPage), 8);
  EXPECT_EQ(Read(kRomA, 4), -1);
  // A redirection entry takes the packet entry's place.
  Store(kRomA, 3, fs::kCacheRedirection | 1, 0x09);
  std::array<std::uint8_t, 29> data{};
  std::uint8_t length = 0;
  ASSERT_NE(CacheLookup(kRomA.data(), 3, fs::kCachePacket, true, data.data(), &length), kCacheNone);
  EXPECT_EQ(length, fs::kCacheRedirection | 1);
  EXPECT_EQ(data[0], 0x09);
}

TEST_F(PageCache, StoringAgainRefreshesInPlaceWithTheNewImage) {
  Store(kRomA, 3, 4, 0x11);
  At(1000 + 6000);
  Store(kRomA, 3, 7, 0x44);
  At(1000 + 12000);  // 6 s after the second store
  EXPECT_EQ(Read(kRomA, 3), 7);
  EXPECT_EQ(lastData[0], 0x44);
}

TEST_F(PageCache, ALengthAbove29KeepsNoData) {
  Store(kRomA, 3, 30, 0x11);
  EXPECT_EQ(Read(kRomA, 3), -1);
}

TEST_F(PageCache, AFullTableEvictsTheOldestEntry) {
  // 254 fresh entries stored one millisecond apart; the first is the oldest.
  for (int i = 0; i < fs::kCacheSlots; ++i) {
    At(1000 + static_cast<std::uint32_t>(i));
    Key rom = kRomA;
    rom[3] = static_cast<std::uint8_t>(i);
    Store(rom, 0, 1, static_cast<std::uint8_t>(i));
  }
  At(2000);
  Store(kRomB, 9, 1, 0xEE);
  Key first = kRomA;
  first[3] = 0;
  Key second = kRomA;
  second[3] = 1;
  EXPECT_EQ(Read(first, 0), -1);
  EXPECT_EQ(Read(second, 0), 1);
  EXPECT_EQ(Read(kRomB, 9), 1);
}

// Eviction compares ages, not expiry stamps: entries stored before the wrap are the
// oldest even though their stamps are the largest numbers.
TEST_F(PageCache, EvictionAcrossTheWrapTakesTheEntryStoredBeforeIt) {
  At(0xFFFFFFF0u);
  Store(kRomA, 0, 1, 0x01);
  for (int i = 1; i < fs::kCacheSlots; ++i) {
    At(static_cast<std::uint32_t>(i));
    Key rom = kRomA;
    rom[3] = static_cast<std::uint8_t>(i);
    Store(rom, 0, 1, static_cast<std::uint8_t>(i));
  }
  At(300);
  Store(kRomB, 9, 1, 0xEE);
  EXPECT_EQ(Read(kRomA, 0), -1);
  Key newest = kRomA;
  newest[3] = static_cast<std::uint8_t>(fs::kCacheSlots - 1);
  EXPECT_EQ(Read(newest, 0), 1);
}

// ---- on the bus ---------------------------------------------------------------------

class CacheOnTheBus : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    platform::testing::SetTickOverride(50000);
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }
};

TEST_F(CacheOnTheBus, ASecondListingWithinEightSecondsCostsNoSlot) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Put("F" + std::to_string(i), i, Pattern(10, i)), 10);
  fs::ResetPageCache();
  bus.ResetCounters();
  const auto first = List();
  ASSERT_EQ(first.size(), 6u);
  EXPECT_GT(Slots(), 0u);
  platform::testing::SetTickOverride(50000 + 7999);
  bus.ResetCounters();
  EXPECT_EQ(List(), first);
  EXPECT_EQ(Slots(), 0u);
  platform::testing::SetTickOverride(50000 + 7999 + 8001);
  bus.ResetCounters();
  EXPECT_EQ(List(), first);
  EXPECT_GT(Slots(), 0u);
}

TEST_F(CacheOnTheBus, AListingAcrossTheTickWrapIsStillServedFromTheCache) {
  platform::testing::SetTickOverride(0xFFFFF000u);
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("WRAP", 1, Pattern(3, 1)), 3);
  fs::ResetPageCache();
  const auto first = List();
  platform::testing::SetTickOverride(0x00000100u);  // 4352 ms later, past the wrap
  bus.ResetCounters();
  EXPECT_EQ(List(), first);
  EXPECT_EQ(Slots(), 0u);
  platform::testing::SetTickOverride(0x00002000u);  // 12 s after the listing
  bus.ResetCounters();
  EXPECT_EQ(List(), first);
  EXPECT_GT(Slots(), 0u);
}

// ---- across sessions -------------------------------------------------------------
//
// Between two sessions another program may change the device. A listing in the new
// session may still be served from what the old one cached (within eight seconds),
// but a change to the device never builds on it.

bool Lists(const std::vector<std::string>& listing, const std::string& name) {
  return std::find(listing.begin(), listing.end(), name) != listing.end();
}

// The device image that another program leaves when it puts the file in the current
// directory; the device itself is left as it was, with nothing cached.
Octets PutByAnotherProgram(FileSystemTest& t, const std::string& name, int extension, const Octets& data) {
  const Octets before = t.Image();
  EXPECT_EQ(t.Put(name, extension, data), static_cast<short>(data.size()));
  const Octets withOther = t.Image();
  t.SetImage(before);
  fs::ResetPageCache();
  return withOther;
}

TEST_F(CacheOnTheBus, AWriteInANewSessionKeepsAFileThatAnotherProgramPutBetweenTheSessions) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("KEEP", 1, Pattern(40, 1)), 40);
  const Octets withOther = PutByAnotherProgram(*this, "OTHR", 2, Pattern(30, 2));

  ASSERT_EQ(List(), std::vector<std::string>{"KEEP.1"});  // cached in this session
  ASSERT_TRUE(bus.RestartSession([&] { SetImage(withOther); }));
  ASSERT_EQ(Put("MINE", 3, Pattern(20, 3)), 20);

  const ImageState state = State();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/KEEP.1"), Pattern(40, 1));
  ASSERT_EQ(state.files.count("/OTHR.2"), 1u) << "the other program's file was lost";
  EXPECT_EQ(state.files.at("/OTHR.2"), Pattern(30, 2));
  EXPECT_EQ(state.files.at("/MINE.3"), Pattern(20, 3));
  EXPECT_EQ(state.leaked(), 0);
}

// The same on a device with a bitmap file, and for a delete: the entry that goes is
// taken out of the directory page as the device holds it.
TEST_F(CacheOnTheBus, ADeleteInANewSessionKeepsAFileThatAnotherProgramPutBetweenTheSessions) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("GONE", 1, Pattern(40, 1)), 40);
  const Octets withOther = PutByAnotherProgram(*this, "OTHR", 2, Pattern(60, 2));

  ASSERT_EQ(List(), std::vector<std::string>{"GONE.1"});
  ASSERT_TRUE(bus.RestartSession([&] { SetImage(withOther); }));
  ASSERT_EQ(Remove("GONE", 1), VESK_OK);

  const ImageState state = State();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.count("/GONE.1"), 0u);
  ASSERT_EQ(state.files.count("/OTHR.2"), 1u) << "the other program's file was lost";
  EXPECT_EQ(state.files.at("/OTHR.2"), Pattern(60, 2));
  EXPECT_EQ(state.leaked(), 0);
}

TEST_F(CacheOnTheBus, AListingInANewSessionWithinEightSecondsStillCostsNoSlot) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Put("F" + std::to_string(i), i, Pattern(10, i)), 10);
  fs::ResetPageCache();
  const auto first = List();
  ASSERT_EQ(first.size(), 4u);
  ASSERT_TRUE(bus.RestartSession());
  bus.ResetCounters();
  EXPECT_EQ(List(), first);
  EXPECT_EQ(Slots(), 0u);
}

// A write in the new session that finds the device changed (here the root, which
// holds the bitmap) drops everything the earlier session cached, so that a listing
// of another directory shows the other program's file too.
TEST_F(CacheOnTheBus, AChangeFoundByAWriteDropsTheImagesOfTheEarlierSession) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(MakeDir("SUB"), VESK_OK);
  ASSERT_EQ(ChangeDir({"SUB"}), VESK_OK);
  ASSERT_EQ(Put("A", 1, Pattern(5, 1)), 5);
  const Octets withOther = PutByAnotherProgram(*this, "B", 2, Pattern(5, 2));

  const auto old = List();
  ASSERT_TRUE(Lists(old, "A.1"));
  ASSERT_FALSE(Lists(old, "B.2"));
  ASSERT_TRUE(bus.RestartSession([&] { SetImage(withOther); }));
  ASSERT_EQ(ChangeDir({}), VESK_OK);
  ASSERT_EQ(Put("ROOT", 3, Pattern(5, 3)), 5);
  ASSERT_EQ(ChangeDir({"SUB"}), VESK_OK);
  const auto now = List();
  EXPECT_TRUE(Lists(now, "A.1"));
  EXPECT_TRUE(Lists(now, "B.2")) << "the listing still shows the earlier session's image";
  const ImageState state = State();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.size(), 3u);
}

// After a failed write the page may hold anything: the next read must ask the device,
// not the image cached before the write.
TEST_F(CacheOnTheBus, AFailedWriteForgetsThePageSoTheNextReadAsksTheDevice) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  std::array<std::uint8_t, 29> data{};
  std::uint8_t page = 0;
  ASSERT_EQ(fs::ReadPagePacket(s(), b(), data.data(), fs::kCachePacket, page), 8);  // cached now
  VsimFault fault{};
  fault.kind = VSIM_FAULT_COPY_FAILS;
  fault.device = device;
  fault.count = 1;
  bus.SetFault(fault);
  const std::array<std::uint8_t, 8> other = {0xAA, 0x00, 0x80, 0x03, 0, 0, 0, 0};
  EXPECT_LT(fs::WritePagePacket(s(), b(), other.data(), 0, 8), 0);
  bus.ClearFaults();
  bus.ResetCounters();
  page = 0;
  ASSERT_EQ(fs::ReadPagePacket(s(), b(), data.data(), fs::kCachePacket, page), 8);
  EXPECT_GT(Slots(), 0u);
  EXPECT_EQ(data[3], 0x01) << "the device's own root, not the image of the failed write";
}

}  // namespace
}  // namespace vesk::testing
