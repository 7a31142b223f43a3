// What the small operations cost on the bus, against the least the on-device format
// lets them cost: the simulator's counters for each operation done cold (a new
// session and an empty page cache, as a new program starts), beside a minimum
// computed from the packets the operation must read and the bytes it must change.
//
// The minimum, in the bus protocol's own units (normal speed: a reset 960 µs, a
// slot 65 µs):
//  - a read access is a reset, the selection (9 bytes), the read command and its two
//    address bytes; each page the access passes through is its 32 bytes, and a
//    packet that ends the access is its length byte, data and CRC;
//  - a write is three exchanges, each a reset and the selection: the scratchpad
//    write (command, 2 address bytes, the bytes), its read-back (command, 3 bytes,
//    the bytes) and the copy (command, 3 authorisation bytes, a completion byte);
//    only the bytes from the first one that changes to the CRC are counted.
// The device is a 256-page one (a bitmap file of two packets, pages 1 and 2).
#include <gtest/gtest.h>

#include <cstdio>

#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"
#include "platform/test_seams.h"

namespace vesk::testing {
namespace {

constexpr std::uint64_t kSlotsPerByte = 8;
constexpr std::uint64_t kPageBytes = 32;

struct BusCost {
  std::uint64_t resets = 0;
  std::uint64_t slots = 0;
  double Milliseconds() const { return (static_cast<double>(resets) * 960.0 + static_cast<double>(slots) * 65.0) / 1000.0; }
  BusCost& operator+=(const BusCost& o) {
    resets += o.resets;
    slots += o.slots;
    return *this;
  }
};

// One read access that passes through `passed` whole pages and ends with a packet of
// `lastLength` data bytes.
BusCost ReadAccess(std::uint64_t passed, std::uint64_t lastLength) {
  return {1, kSlotsPerByte * (9 + 3 + passed * kPageBytes + lastLength + 3)};
}

// One packet write of `changed` bytes (from the first byte that changes to the CRC).
BusCost PacketWrite(std::uint64_t changed) {
  return {3, kSlotsPerByte * ((9 + 3 + changed) + (9 + 4 + changed) + (9 + 5))};
}

struct Row {
  const char* operation;
  BusCost minimum;
  double bound;  // the ratio that the test holds the operation to
};

class OperationCost : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    platform::testing::SetTickOverride(100000);
    Use(kNvram256);
    ASSERT_EQ(Format(), VESK_OK);
    // The root's first packet full: the control entry and three empty files on
    // pages 3, 4 and 5.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Put("F" + std::to_string(i), 0, {}), 0);
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }

  // Runs the operation as a new program would: a new session, nothing cached.
  template <typename Operation>
  BusCost Cold(Operation operation) {
    fs::ResetPageCache();
    EXPECT_TRUE(bus.RestartSession());
    bus.ResetCounters();
    operation();
    const VsimCounters c = bus.Counters();
    return {c.resets_normal + c.resets_overdrive, c.slots_normal + c.slots_overdrive};
  }

  void Check(const Row& row, const BusCost& ours) {
    const double ratio = ours.Milliseconds() / row.minimum.Milliseconds();
    std::printf("%-34s ours %3llu resets %5llu slots %6.1f ms, minimum %3llu resets %5llu slots %6.1f ms, %.2fx\n",
                row.operation, static_cast<unsigned long long>(ours.resets),
                static_cast<unsigned long long>(ours.slots), ours.Milliseconds(),
                static_cast<unsigned long long>(row.minimum.resets),
                static_cast<unsigned long long>(row.minimum.slots), row.minimum.Milliseconds(), ratio);
    EXPECT_LE(ratio, row.bound) << row.operation;
    EXPECT_GE(ours.Milliseconds(), row.minimum.Milliseconds()) << row.operation << ": below the minimum, so the minimum is wrong";
  }
};

TEST_F(OperationCost, SmallOperationsStayNearWhatTheFormatForces) {
  // ls: the root's packet and, for the bitmap copy in every entry, the bitmap file
  // behind it (pages 0 and 1 whole, page 2's 5-byte packet), in one access.
  const Row ls{"ls of a root with 3 entries", ReadAccess(2, 5), 1.30};
  std::vector<std::string> names;
  Check(ls, Cold([&] { names = List(); }));
  EXPECT_EQ(names, (std::vector<std::string>{"F0.0", "F1.0", "F2.0"}));

  // put: read the root, the bitmap file and, for the check before allocating, the
  // three chains behind it (pages 0..4 whole, page 5's 1-byte packet); write the
  // data page (6), the new directory page that takes the entry (7), the bitmap's
  // first packet from its byte 0 (pages 6, 7) and the root's continuation pointer.
  BusCost put = ReadAccess(5, 1);
  for (const std::uint64_t changed : {1 + 3, 8 + 3, 31, 3}) put += PacketWrite(changed);
  Check({"put of an empty file", put, 1.20}, Cold([&] { ASSERT_EQ(Put("NEW", 0, {}), 0); }));

  // mkdir: the directory's pages (0, and 7 which ends it), the bitmap file and the
  // four chains behind it (pages 1..5 whole after page 0, page 6's 1-byte packet);
  // write the new directory's first packet (8), the bitmap's first packet from its
  // byte 1 (page 8) and page 7 with the entry (its length changes: all of it).
  BusCost mkdir = ReadAccess(6, 1);
  mkdir += ReadAccess(0, 8);
  for (const std::uint64_t changed : {8 + 3, 30, 15 + 3}) mkdir += PacketWrite(changed);
  Check({"mkdir", mkdir, 1.15}, Cold([&] { ASSERT_EQ(MakeDir("DIR"), VESK_OK); }));

  // rm of a 100-byte file (pages 9..12, its entry last in page 7): the directory
  // (page 0, page 7 of 22 bytes), the bitmap file, the file's chain (3 pages whole,
  // a 17-byte packet); write page 7 (its length changes) and the bitmap's first
  // packet from its byte 1.
  ASSERT_EQ(Put("HUN", 0, Pattern(100, 1)), 100);
  BusCost rm = ReadAccess(2, 5);
  rm += ReadAccess(0, 22);
  rm += ReadAccess(3, 17);
  for (const std::uint64_t changed : {15 + 3, 30}) rm += PacketWrite(changed);
  Check({"rm of a 100-byte file", rm, 1.15}, Cold([&] { ASSERT_EQ(Remove("HUN", 0), VESK_OK); }));

  // cat of an empty file whose entry is in the root's first packet: page 0, then
  // the file's 1-byte packet on page 3.
  BusCost cat = ReadAccess(0, 29);
  cat += ReadAccess(0, 1);
  Octets content{1};
  Check({"cat of an empty file", cat, 1.50}, Cold([&] { ASSERT_EQ(Get("F0", 0, &content), 0); }));
  EXPECT_TRUE(content.empty());

  const ImageState state = State();
  EXPECT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.leaked(), 0);
}

}  // namespace
}  // namespace vesk::testing
