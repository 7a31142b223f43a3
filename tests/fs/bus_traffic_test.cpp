// What the file system costs on the bus, by the simulator's counters: a listing reads
// each directory page once; a file of k consecutive pages is read in one stream (one
// reset, one selection); a write of k pages writes k pages plus the directory and
// bitmap pages and reads each page it needs once, and before it takes pages it reads
// each chain of its directory once (each as one stream), to be sure the bitmap
// leaves them alone.
#include <gtest/gtest.h>

#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"
#include "platform/test_seams.h"

namespace vesk::testing {
namespace {

class BusTraffic : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    platform::testing::SetTickOverride(100000);  // the cache window never runs out here
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }
  std::uint64_t Resets() {
    const VsimCounters c = bus.Counters();
    return c.resets_normal + c.resets_overdrive;
  }
  // Resets of one packet read and of one packet write of this device, measured.
  void MeasureSingleAccesses() {
    std::vector<unsigned char> data(29, 0x11);
    bus.ResetCounters();
    ASSERT_EQ(LkReadPacket(s(), b(), 0, data.data(), 29), 8);
    readResets = Resets();
    bus.ResetCounters();
    ASSERT_EQ(LkWritePacket(s(), b(), static_cast<short>(family.pages - 1), data.data(), 5), 5);
    writeResets = Resets();
    ASSERT_GT(readResets, 0u);
    ASSERT_GT(writeResets, 0u);
  }
  std::uint64_t readResets = 0;
  std::uint64_t writeResets = 0;
};

TEST_F(BusTraffic, AListingReadsEachDirectoryPageOnce) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  MeasureSingleAccesses();
  // 11 entries: the root's first page (3) and two continuation pages (4 + 4).
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Put("F" + std::to_string(i), 0, {1}), 1);
  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_EQ(List().size(), 11u);
  // Three directory pages and the bitmap file's page, which the root's stream runs
  // on into.
  EXPECT_EQ(Resets(), 3 * readResets);
}

struct ChainCase {
  FsFamily family;
  int length;
};

class ChainRead : public BusTraffic, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainRead, AFileOfConsecutivePagesIsOneStream) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets data = Pattern(GetParam().length, 5);
  ASSERT_EQ(Put("BIG", 1, data), GetParam().length);
  fs::ResetPageCache();
  Octets entry = Entry("BIG", 1);
  const short h = LkOpenFile(s(), b(), entry.data());
  ASSERT_GE(h, 0);
  bus.ResetCounters();
  Octets buffer(8000);
  ASSERT_EQ(LkReadFile(s(), b(), h, buffer.data(), static_cast<short>(buffer.size())), GetParam().length);
  EXPECT_EQ(Resets(), 1u) << "one reset and one selection for the whole chain";
  // Each page's 32 bytes once, plus the selection and the read command.
  const int pages = (GetParam().length + 27) / 28;
  EXPECT_LE(bus.Counters().touch_bytes, static_cast<std::uint64_t>(pages * 32 + 16));
  EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + GetParam().length), data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChainRead,
                         ::testing::Values(ChainCase{kNvram16, 200}, ChainCase{kNvram256, 2048},
                                           ChainCase{kErased, 300}),
                         [](const auto& info) {
                           return std::string(info.param.family.label) + "Bytes" + std::to_string(info.param.length);
                         });

struct WriteCase {
  FsFamily family;
  int length;
  int extraWrites;  // directory and bitmap pages
  int pagesRead;    // accesses that read: the root and the bitmap file behind it are one
};

class WriteCost : public BusTraffic, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteCost, WritesTheDataPagesPlusDirectoryAndBitmapAndReadsNothingTwice) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  MeasureSingleAccesses();
  fs::ResetPageCache();
  bus.ResetCounters();
  const int k = (GetParam().length + 27) / 28;
  ASSERT_EQ(Put("BIG", 1, Pattern(GetParam().length, 2)), GetParam().length);
  EXPECT_EQ(bus.Counters().copies_completed, static_cast<std::uint64_t>(k + GetParam().extraWrites));
  EXPECT_EQ(Resets(), (k + GetParam().extraWrites) * writeResets + GetParam().pagesRead * readResets);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriteCost,
                         ::testing::Values(WriteCase{kNvram16, 200, 1, 1},      // page 0 holds both
                                           WriteCase{kNvram64, 500, 2, 1},      // pages 0 and 1 in one stream
                                           // pages 0 to 2 read in one stream; page 2 (pages
                                           // 224..255) unchanged, not written
                                           WriteCase{kNvram256, 2048, 2, 1},
                                           // a file that reaches page 224: page 2 written too
                                           WriteCase{kNvram256, 6440, 3, 1}),
                         [](const auto& info) {
                           return std::string(info.param.family.label) + "Bytes" + std::to_string(info.param.length);
                         });

// The price of checking the bitmap against the directory before a write: one stream
// per file chain already in the directory. The figures go to the test log.
TEST_F(BusTraffic, AWriteReadsEachChainOfItsDirectoryOnceBeforeItAllocates) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  MeasureSingleAccesses();
  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_EQ(Put("FRST", 1, Pattern(10, 1)), 10);
  const std::uint64_t emptySlots = Slots();
  // A file of 4 pages beside the first one; the new entry still fits the root's page.
  const int files = 2;
  ASSERT_EQ(Put("F0", 0, Pattern(100, 0)), 100);
  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_EQ(Put("NEW", 2, Pattern(10, 2)), 10);
  // One data page, the bitmap and the root written; the root with the bitmap behind
  // it, and one stream per chain read.
  EXPECT_EQ(Resets(), 3 * writeResets + (1 + files) * readResets);
  std::printf("write of one page: %llu slots into an empty root, %llu beside %d files of 1 and 4 pages\n",
              static_cast<unsigned long long>(emptySlots), static_cast<unsigned long long>(Slots()), files);
}

}  // namespace
}  // namespace vesk::testing
