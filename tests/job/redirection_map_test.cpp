// Following redirections through the session's map of the device's redirection
// bytes: a root that reached its entries through many jobs lists as cheaply as one
// written in a single job, and a map that the device contradicts is never followed
// to a wrong page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/redirection_map.h"
#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

constexpr int kFiles = 23;

std::string FileName(int i) {
  return std::string("F") + static_cast<char>('A' + i / 10) + static_cast<char>('0' + i % 10);
}

class RedirectionMap : public EpromTest {
 protected:
  struct Cost {
    std::uint64_t resets = 0;
    double ms = 0;
  };
  // Formats the current device and puts kFiles empty files, in one job or one job
  // each.
  void PutEmptyFiles(bool jobEach) {
    FormatProgrammed();
    for (int i = 0; i < kFiles; ++i) {
      if (jobEach || i == 0) {
        ASSERT_EQ(Job(), VESK_OK);
      }
      ASSERT_EQ(Put(FileName(i), 1, {}), 0) << i;
      if (jobEach || i == kFiles - 1) {
        ASSERT_EQ(Program(), VESK_OK) << i;
      }
    }
  }
  // The root listed as a new program would list it: nothing cached, a new session.
  Cost ColdListing(std::vector<std::string>* names) {
    fs::ResetPageCache();
    EXPECT_TRUE(bus.RestartSession());
    MakeCurrent(device);
    bus.ResetCounters();
    *names = List();
    return {Resets(), static_cast<double>(bus.Counters().bus_time_ns) / 1e6};
  }
  std::vector<std::string> Expected() const {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(FileName(i) + ".1");
    return names;
  }
};

TEST_F(RedirectionMap, ARootPutInManyJobsListsAsCheaplyAsOnePutInOneJob) {
  const int one = Use(kEprom64, 0x11);
  const int many = Use(kEprom64, 0x22);
  device = one;
  MakeCurrent(one);
  PutEmptyFiles(false);
  device = many;
  MakeCurrent(many);
  PutEmptyFiles(true);
  // The root of the second device is reached through a chain that grew with every job.
  ASSERT_GE(layout().Redirection(Image(VSIM_AREA_STATUS), 0), 1);

  std::vector<std::string> names;
  device = one;
  const Cost single = ColdListing(&names);
  EXPECT_EQ(names, Expected());
  device = many;
  const Cost each = ColdListing(&names);
  EXPECT_EQ(names, Expected());
  std::printf("cold listing of %d files on 64 pages: one job %.1f ms / %llu resets, a job each %.1f ms / %llu "
              "resets (%.2fx)\n",
              kFiles, single.ms, static_cast<unsigned long long>(single.resets), each.ms,
              static_cast<unsigned long long>(each.resets), each.ms / single.ms);
  EXPECT_LE(each.ms, 1.2 * single.ms);
}

// A device whose root page was renamed in a job each: page 0 reaches the root through
// a chain of kRenames redirections, the name alternating between A and B.
class ContradictedMap : public RedirectionMap {
 protected:
  static constexpr int kRenames = 8;
  void SetUp() override {
    RedirectionMap::SetUp();
    device = Use(kEprom64);
    FormatProgrammed();
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(Put("A", 1, Pattern(5, 1)), 5);
    ASSERT_EQ(Program(), VESK_OK);
    for (int i = 0; i < kRenames; ++i) {
      ASSERT_EQ(Job(), VESK_OK);
      ASSERT_EQ(i % 2 == 0 ? Rename("A", 1, "B", 1) : Rename("B", 1, "A", 1), VESK_OK);
      ASSERT_EQ(Program(), VESK_OK);
    }
    const Octets status = Image(VSIM_AREA_STATUS);
    chain = {0};
    while (layout().Redirection(status, chain.back()) != 0) chain.push_back(layout().Redirection(status, chain.back()));
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(kRenames + 2));  // the put and every rename
  }
  // What the device holds, by the reader that follows its redirection bytes alone.
  std::vector<std::string> DeviceListing() {
    const ImageState state = EpromState();
    EXPECT_TRUE(state.valid) << state.problem;
    std::vector<std::string> names;
    for (const auto& [path, contents] : state.files) names.push_back(path.substr(1));
    return names;
  }
  // Behind the library's back: page `from`'s redirection byte gets `to` (only bits
  // from 1 to 0, as on the device), and `to` the root packet that `content` holds,
  // with its CRC for its new page.
  void Redirect(int from, int to, int content) {
    Octets data = Image();
    const PagePacket packet = PacketAt(data, content);
    ASSERT_TRUE(packet.ok);
    SetPacket(data, to, packet.data);
    SetImage(data);
    Octets status = Image(VSIM_AREA_STATUS);
    const auto at = static_cast<std::size_t>(layout().RedirectionAddress(from));
    const auto value = static_cast<std::uint8_t>(~to);
    ASSERT_EQ(value & ~status[at], 0) << "page " << to << " is no value the byte can take";
    status[at] = value;
    status[static_cast<std::size_t>(layout().InUseAddress(to))] &= static_cast<std::uint8_t>(~layout().InUseBit(to));
    SetImage(status, VSIM_AREA_STATUS);
  }
  std::vector<int> chain;  // page 0 and every page its redirections pass
};

// Between two sessions another program extends the chain in the middle (the byte of
// a page the map passes over takes further bits, naming a page with the other name):
// the new session lists what the device holds, never the end of the old chain.
TEST_F(ContradictedMap, ANewSessionNeverFollowsTheMapOfTheLastOne) {
  std::vector<std::string> names = List();
  ASSERT_EQ(names, (std::vector<std::string>{"A.1"}));
  const int from = chain[4];
  const int to = chain[5] | 0x20;  // free, and holds every bit of the old target
  ASSERT_TRUE(bus.RestartSession([&] { Redirect(from, to, chain[4]); }));
  MakeCurrent(device);
  const std::vector<std::string> truth = DeviceListing();
  ASSERT_EQ(truth, (std::vector<std::string>{"B.1"}));
  EXPECT_EQ(List(), truth);
}

// Within a session, the page a chain ends at is read from the device even where the
// map says it is not redirected: a redirection added there behind the library's back
// (its image no longer cached) is followed, and the map dropped and read again.
TEST_F(ContradictedMap, ARedirectionAtTheEndOfTheChainIsFollowedWhateverTheMapSays) {
  ASSERT_EQ(List(), (std::vector<std::string>{"A.1"}));
  RomNumber rom{};
  const auto romBytes = bus.DeviceRom(device);
  std::copy(romBytes.begin(), romBytes.end(), rom.begin());
  const int end = chain.back();
  const int to = 0x3E;  // free on 64 pages
  Redirect(end, to, chain[chain.size() - 2]);
  for (const int page : chain) fs::CacheForget(rom.data(), static_cast<std::uint8_t>(page), fs::kCachePacket);
  const std::vector<std::string> truth = DeviceListing();
  ASSERT_EQ(truth, (std::vector<std::string>{"B.1"}));
  EXPECT_EQ(List(), truth);
  // The next call reads the map again, with the new end: its listing costs the first
  // hop, the map and the page the chain ends at, not a frame for every hop.
  for (const int page : chain) fs::CacheForget(rom.data(), static_cast<std::uint8_t>(page), fs::kCachePacket);
  fs::CacheForget(rom.data(), static_cast<std::uint8_t>(to), fs::kCachePacket);
  bus.ResetCounters();
  EXPECT_EQ(List(), truth);
  EXPECT_LE(bus.Counters().resets_normal, 3u);
}

// A map that names, for the page a chain ends at, a blank page (as it read the byte
// while a program pass of another program was cut off), where the device has finished
// the redirection since: the blank page does not read, and the chain is followed
// again by the device's own bytes, not resolved as a redirection cut off on its way.
TEST_F(ContradictedMap, AMapThatLandsOnAPageThatDoesNotReadIsDroppedForTheDevice) {
  ASSERT_EQ(List(), (std::vector<std::string>{"A.1"}));
  const int end = chain.back();
  constexpr int kBlank = 0x28;     // free, past every page in use
  constexpr int kFinished = 0x2C;  // free, and holds every bit of the blank page
  Redirect(end, kFinished, chain[chain.size() - 2]);
  const std::vector<std::string> truth = DeviceListing();
  ASSERT_EQ(truth, (std::vector<std::string>{"B.1"}));

  RomNumber rom{};
  const auto romBytes = bus.DeviceRom(device);
  std::copy(romBytes.begin(), romBytes.end(), rom.begin());
  std::vector<std::uint8_t> stale(64, 0);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) stale[static_cast<std::size_t>(chain[i])] = static_cast<std::uint8_t>(chain[i + 1]);
  stale[static_cast<std::size_t>(end)] = kBlank;
  StoreRedirectionMap(s(), rom, stale.data(), 64);
  for (const int page : chain) fs::CacheForget(rom.data(), static_cast<std::uint8_t>(page), fs::kCachePacket);
  EXPECT_EQ(List(), truth);
}

// An application that programs a redirection byte itself while a job is open: the
// pass must see it, not the redirection bytes the job's opening mapped. (With the old
// bytes, the pass would program the root's relocation over the application's value.)
TEST_F(ContradictedMap, ARedirectionTheApplicationProgramsDuringAJobIsSeenByThePass) {
  const int end = chain.back();
  constexpr int kMoved = 0x30;  // free on 64 pages
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Rename("A", 1, "C", 1), VESK_OK);
  Octets data = Image();
  const PagePacket root = PacketAt(data, end);
  ASSERT_TRUE(root.ok);
  SetPacket(data, kMoved, root.data);
  SetImage(data);
  short groupSize = 8;
  ASSERT_EQ(LkProgramByte(s(), b(), static_cast<short>(layout().InUseBit(kMoved) ^ 0xFF),
                          static_cast<short>(layout().InUseAddress(kMoved)), 1, &groupSize, 1),
            VESK_OK);
  ASSERT_EQ(LkProgramByte(s(), b(), static_cast<short>(~kMoved & 0xFF),
                          static_cast<short>(layout().RedirectionAddress(end)), 1, &groupSize, 0),
            VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  const std::vector<std::string> truth = DeviceListing();
  EXPECT_EQ(truth, (std::vector<std::string>{"C.1"}));
  EXPECT_EQ(List(), truth);
}

}  // namespace
}  // namespace vesk::testing
