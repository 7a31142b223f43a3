// A file's chain read ahead: the pages its directory entry says are still to come
// are clocked in the exchange of the page before, on the guess that the chain runs
// on to page + 1. Measured by the simulator's counters against what page-by-page
// reads clock (one reset, the selection and the command for every run of
// consecutive pages, 32 bytes a page): a consecutive chain costs exactly that; a
// chain that jumps costs the frames read past the jump on top, within the bound
// the read-ahead promises; a frame read ahead is checked like one off the line;
// pages the cache serves are never read ahead; the last page of a file is read
// short where it is read alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fs/fs_fixture.h"
#include "fs/core/page_cache.h"
#include "platform/test_seams.h"

namespace vesk::testing {
namespace {

constexpr std::uint64_t kCommandBytes = 9 + 3;  // match ROM and the ROM number; read command and address
constexpr std::uint64_t kFrameBytes = 32;
constexpr int kPayload = 28;

class ChainReadAhead : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    platform::testing::SetTickOverride(100000);  // the cache window never runs out here
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }

  // The pages of the chain that holds `data`, by the device image: the page whose
  // first 28 bytes are the data's, then the links.
  std::vector<int> ChainOf(const Octets& data) {
    const Octets image = Image();
    std::vector<int> chain;
    for (int page = 0; page < family.pages && chain.empty(); ++page) {
      const PagePacket p = PacketAt(image, page);
      if (p.ok && p.data.size() == kPayload + 1 && std::equal(data.begin(), data.begin() + kPayload, p.data.begin())) {
        chain.push_back(page);
      }
    }
    while (!chain.empty()) {
      const PagePacket p = PacketAt(image, chain.back());
      if (!p.ok || p.data.empty() || p.data.back() == 0) break;
      chain.push_back(p.data.back());
    }
    return chain;
  }
  // Runs of consecutive pages in a chain: each is one command when read page by page.
  static std::uint64_t RunsOf(const std::vector<int>& chain) {
    std::uint64_t runs = chain.empty() ? 0 : 1;
    for (std::size_t i = 1; i < chain.size(); ++i) runs += chain[i] != chain[i - 1] + 1;
    return runs;
  }
  // Opens the file, counts the read of its content alone, and checks the content.
  void ReadCounted(const std::string& name, const Octets& expected) {
    Octets entry = Entry(name, 0);
    const short h = LkOpenFile(s(), b(), entry.data());
    ASSERT_GE(h, 0);
    bus.ResetCounters();
    Octets buffer(expected.size() + 64);
    ASSERT_EQ(LkReadFile(s(), b(), h, buffer.data(), static_cast<short>(buffer.size())),
              static_cast<short>(expected.size()));
    EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())), expected);
    LkCloseFile(s(), b(), h);
  }
};

TEST_F(ChainReadAhead, AConsecutiveChainClocksWhatPageByPageReadsClock) {
  for (const FsFamily& f : {kNvram256, kEeprom, kLogger, kErased}) {
    SCOPED_TRACE(f.label);
    Use(f);
    ASSERT_EQ(Format(), VESK_OK);
    const int pages = std::min(f.pages - 4, 74);
    const Octets data = Pattern(pages * kPayload, 3);
    ASSERT_EQ(Put("BIG", 0, data), static_cast<short>(data.size()));
    const std::vector<int> chain = ChainOf(data);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(pages));
    ASSERT_EQ(RunsOf(chain), 1u);
    fs::ResetPageCache();
    ReadCounted("BIG", data);
    EXPECT_EQ(Resets(), 1u);
    EXPECT_EQ(bus.Counters().touch_bytes, kCommandBytes + static_cast<std::uint64_t>(pages) * kFrameBytes);
  }
}

struct JumpCase {
  const char* name;
  int before;         // pages of the chain before its jump
  int pages;          // pages of the chain
  int surplusFrames;  // frames read past the jump: the window that held the jump, less what the chain used of it
};

class ChainThatJumps : public ChainReadAhead, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(ChainThatJumps, CostsOnlyTheFramesPastTheJump) {
  const JumpCase c = GetParam();
  Use(kNvram256);
  ASSERT_EQ(Format(), VESK_OK);
  // A file of `before` pages, one page behind it, the first file deleted: the next
  // file fills the gap and jumps over the page in its way.
  ASSERT_EQ(Put("GAP", 0, Pattern(c.before * kPayload, 1)), c.before * kPayload);
  ASSERT_EQ(Put("WALL", 0, Pattern(10, 2)), 10);
  ASSERT_EQ(Remove("GAP", 0), VESK_OK);
  const Octets data = Pattern(c.pages * kPayload, 9);
  ASSERT_EQ(Put("DATA", 0, data), static_cast<short>(data.size()));
  const std::vector<int> chain = ChainOf(data);
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(c.pages));
  ASSERT_EQ(chain[c.before], chain[c.before - 1] + 2) << "the chain does not jump where the case needs it";
  ASSERT_EQ(RunsOf(chain), 2u);

  fs::ResetPageCache();
  ReadCounted("DATA", data);
  const std::uint64_t pageByPage = RunsOf(chain) * kCommandBytes + chain.size() * kFrameBytes;
  EXPECT_EQ(Resets(), RunsOf(chain)) << "a jump costs one new command, as page by page";
  const std::uint64_t bytes = bus.Counters().touch_bytes;
  ASSERT_GE(bytes, pageByPage);
  const std::uint64_t surplus = (bytes - pageByPage) / kFrameBytes;
  EXPECT_EQ(bytes - pageByPage, static_cast<std::uint64_t>(c.surplusFrames) * kFrameBytes);
  // The bound: at most the pages read as guessed before the window, plus 7.
  EXPECT_LE(surplus, static_cast<std::uint64_t>(c.before) + 7u);
  std::printf("%s: %zu pages, jump after %d: %llu bytes clocked, %llu page by page (+%llu frames)\n", c.name,
              chain.size(), c.before, static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(pageByPage), static_cast<unsigned long long>(surplus));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChainThatJumps,
    ::testing::Values(JumpCase{"JumpInTheFirstWindow", 5, 12, 3},    // pages 0..7 clocked, 5..7 wasted
                      JumpCase{"JumpAtTheFirstWindowsEnd", 8, 12, 0},  // the jump falls between two windows
                      JumpCase{"JumpInTheSecondWindow", 20, 30, 4},  // pages 8..23 clocked, 20..23 wasted
                      JumpCase{"JumpAfterOnePage", 1, 40, 7}),        // the worst case of the first window
    [](const auto& info) { return std::string(info.param.name); });

// A bit flipped in a frame that was read ahead: the packet's CRC refuses it when its
// read takes it, the chain reader reads the page again with a new command, and the
// content comes out right.
struct FlipCase {
  int page;  // of the chain
  int byte;  // of the page's frame
};

class FlippedFrameReadAhead : public ChainReadAhead, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlippedFrameReadAhead, IsRefusedAndReadAgain) {
  Use(kNvram256);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets data = Pattern(30 * kPayload, 4);
  ASSERT_EQ(Put("DATA", 0, data), static_cast<short>(data.size()));
  fs::ResetPageCache();
  Octets entry = Entry("DATA", 0);
  const short h = LkOpenFile(s(), b(), entry.data());
  ASSERT_GE(h, 0);
  // The slot of bit 3 of the byte, counted from the first slot of the file's read:
  // the selection and command first, then 32 bytes a page.
  VsimFault flip{};
  flip.kind = VSIM_FAULT_FLIP_SLOT;
  flip.count = 1;
  flip.value = static_cast<std::int32_t>(8 * (kCommandBytes + GetParam().page * kFrameBytes + GetParam().byte) + 3);
  bus.SetFault(flip);
  bus.ResetCounters();
  Octets buffer(data.size());
  ASSERT_EQ(LkReadFile(s(), b(), h, buffer.data(), static_cast<short>(buffer.size())), static_cast<short>(data.size()));
  bus.ClearFaults();
  EXPECT_EQ(buffer, data);
  EXPECT_EQ(Resets(), 2u) << "the flipped frame was not read again";
}

INSTANTIATE_TEST_SUITE_P(Bytes, FlippedFrameReadAhead,
                         ::testing::Values(FlipCase{3, 0}, FlipCase{3, 9}, FlipCase{3, 29}, FlipCase{3, 30},
                                           FlipCase{5, 31}, FlipCase{12, 1}, FlipCase{20, 17}),
                         [](const auto& info) {
                           return "Page" + std::to_string(info.param.page) + "Byte" + std::to_string(info.param.byte);
                         });

TEST_F(ChainReadAhead, PagesTheCacheServesAreNotReadAhead) {
  Use(kNvram256);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets data = Pattern(20 * kPayload, 6);
  ASSERT_EQ(Put("DATA", 0, data), static_cast<short>(data.size()));
  const std::vector<int> chain = ChainOf(data);
  ASSERT_EQ(chain.size(), 20u);
  fs::ResetPageCache();
  ReadCounted("DATA", data);
  // Every page is cached now; one in the middle is forgotten.
  const auto rom = bus.DeviceRom(device);
  fs::CacheForget(rom.data(), static_cast<std::uint8_t>(chain[6]), fs::kCachePacket);
  ReadCounted("DATA", data);
  EXPECT_EQ(Resets(), 1u);
  EXPECT_EQ(bus.Counters().touch_bytes, kCommandBytes + kFrameBytes) << "the pages after it came from the cache";
}

// A file of one page: nothing follows its packet on the access, so the read stops
// after the packet's length, data (the content and the link) and CRC.
TEST_F(ChainReadAhead, AOnePageFileIsReadShort) {
  for (const int size : {0, 1, 10, 27}) {
    SCOPED_TRACE(size);
    Use(kNvram64, 0x700 + static_cast<std::uint64_t>(size));
    ASSERT_EQ(Format(), VESK_OK);
    const Octets data = Pattern(size, 8);
    ASSERT_EQ(Put("ONE", 0, data), size);
    fs::ResetPageCache();
    ReadCounted("ONE", data);
    EXPECT_EQ(Resets(), 1u);
    EXPECT_EQ(bus.Counters().touch_bytes, kCommandBytes + 1 + static_cast<std::uint64_t>(size) + 1 + 2);
  }
}

}  // namespace
}  // namespace vesk::testing
