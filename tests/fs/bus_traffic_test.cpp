// What the file system costs on the bus, by the simulator's counters: a listing reads
// each directory page once; a file of k consecutive pages is read in one stream (one
// reset, one selection); a write of k pages writes k pages plus the directory and
// bitmap pages and reads each page it needs once, and before it takes pages it reads
// each chain of its directory once (one stream on from the last page read where a
// chain starts right behind it), to be sure the bitmap leaves them alone.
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
  // One data page, the bitmap and the root written; read in one stream: the root, the
  // bitmap behind it, and the chains (pages 2 and 3..6) that follow it page by page.
  EXPECT_EQ(Resets(), 3 * writeResets + readResets);
  std::printf("write of one page: %llu slots into an empty root, %llu beside %d files of 1 and 4 pages\n",
              static_cast<unsigned long long>(emptySlots), static_cast<unsigned long long>(Slots()), files);
}

// Every change the library makes to a recorded directory within the session keeps
// the record true: after a delete the freed pages are free again for the next write,
// and a page that a sub-directory grows by is checked in its parent's next write.
TEST_F(BusTraffic, WritesAfterDeletesAndGrowingSubDirectoriesKeepTheRecordTrue) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("A", 1, Pattern(90, 1)), 90);
  ASSERT_EQ(MakeDir("SUB"), VESK_OK);
  ASSERT_EQ(Remove("A", 1), VESK_OK);
  // Takes A's four pages again; a record that still held them would call them
  // free pages of a chain and refuse.
  ASSERT_EQ(Put("B", 1, Pattern(90, 2)), 90);
  ASSERT_EQ(ChangeDir({"SUB"}), VESK_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Put("S" + std::to_string(i), 1, Pattern(5, i)), 5);
  ASSERT_EQ(ChangeDir({}), VESK_OK);
  ImageState state = State();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.leaked(), 0);
  EXPECT_EQ(state.files.at("/B.1"), Pattern(90, 2));

  // SUB's fourth entry took a page of its own, the last page taken. The bitmap on
  // the device now calls it free: the root's next write must see that.
  Octets image = Image();
  Octets bitmap = PacketAt(image, 1).data;
  const int grown = *state.inUse.rbegin();
  bitmap[static_cast<std::size_t>(grown / 8)] &= static_cast<std::uint8_t>(~(1 << (grown % 8)));
  SetPacket(image, 1, bitmap);
  SetImage(image);
  fs::CacheForget(bus.DeviceRom(device).data(), 1, fs::kCachePacket);
  EXPECT_EQ(Put("C", 1, Pattern(30, 3)), VESK_FS_DAMAGED);
  EXPECT_EQ(Image(), image);
}

// 20 files of 12 pages each (pages 3 to 242 and the root's continuation pages) on a
// 256-page device: the check before a write reads all of them once per session, and
// a later write in the same session reads none of them again, even when the page
// cache has long given their images away.
class TwentyFiles : public BusTraffic {
 protected:
  static constexpr int kFiles = 20;
  static constexpr int kFileBytes = 12 * 28;
  void Fill(int seed) {
    ASSERT_EQ(Format(), VESK_OK);
    for (int i = 0; i < kFiles; ++i) {
      ASSERT_EQ(Put("F" + std::to_string(i), 0, Pattern(kFileBytes, seed + i)), kFileBytes);
    }
  }
  // Slots and resets of a put of an empty file.
  std::pair<std::uint64_t, std::uint64_t> PutEmpty(const std::string& name) {
    bus.ResetCounters();
    EXPECT_EQ(Put(name, 0, {}), 0);
    return {Slots(), Resets()};
  }
};

TEST_F(TwentyFiles, TheFirstWriteOfASessionReadsEveryChainOnceInFewStreams) {
  Use(kNvram256);
  Fill(1);
  fs::ResetPageCache();
  ASSERT_TRUE(bus.RestartSession());
  const auto [slots, resets] = PutEmpty("NEW");
  // Every chain page once: 240 pages of 32 bytes.
  EXPECT_GE(slots, 240u * 32 * 8);
  // The chains lie page after page behind the bitmap file; only the root's
  // continuation pages between them break the stream (one data page, the new root
  // page's packet, the bitmap and the root written: 4 writes of 3 resets each).
  EXPECT_LE(resets, 4u * 3 + 8);
  std::printf("cold put beside %d files of 12 pages: %llu slots, %llu resets\n", kFiles,
              static_cast<unsigned long long>(slots), static_cast<unsigned long long>(resets));
}

TEST_F(TwentyFiles, LaterWritesOfTheSessionCheckWithoutReadingTheChainsAgain) {
  const int first = Use(kNvram256, 0x5150);
  Fill(1);
  const int second = Use(kNvram256, 0x6160);
  Fill(50);
  // A fresh session: the first write on each device walks its chains, the second
  // device's walk pushes the first device's images out of the page cache.
  fs::ResetPageCache();
  ASSERT_TRUE(bus.RestartSession());
  MakeCurrent(first);
  const auto [coldSlots, coldResets] = PutEmpty("NEW1");
  MakeCurrent(second);
  PutEmpty("NEW1");
  MakeCurrent(first);
  const auto [slots, resets] = PutEmpty("NEW2");
  // What is left is the bitmap, the directory's pages and the writes: less than a
  // tenth of the walk.
  EXPECT_LT(slots, coldSlots / 10);
  EXPECT_LT(resets, coldResets);
  std::printf("put beside %d files: %llu slots cold, %llu later in the session\n", kFiles,
              static_cast<unsigned long long>(coldSlots), static_cast<unsigned long long>(slots));
  // Both devices still read back whole.
  Octets data;
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_EQ(Get("F" + std::to_string(i), 0, &data), kFileBytes);
    EXPECT_EQ(data, Pattern(kFileBytes, 1 + i));
  }
  EXPECT_TRUE(State().valid) << State().problem;
}

// The session's record of a directory's chains is tested against every bitmap read:
// a page that the record holds and the bitmap now calls free is refused as the walk
// refuses it, and nothing is written.
TEST_F(TwentyFiles, ARecordedPageThatTheBitmapFreesIsRefused) {
  Use(kNvram256);
  Fill(1);
  ASSERT_EQ(Put("NEW", 0, {}), 0);  // the record is in place
  // The bitmap file on the device calls page 10 (of F0) free; the cached images of
  // the bitmap go, the record stays.
  Octets image = Image();
  Octets packet = PacketAt(image, 1).data;
  packet[10 / 8] = static_cast<std::uint8_t>(packet[10 / 8] & ~(1 << (10 % 8)));
  SetPacket(image, 1, packet);
  SetImage(image);
  const Octets before = Image();
  fs::CacheForget(bus.DeviceRom(device).data(), 1, fs::kCachePacket);
  EXPECT_EQ(Put("LIE", 0, {}), VESK_FS_DAMAGED);
  EXPECT_EQ(Image(), before);
}

}  // namespace
}  // namespace vesk::testing
