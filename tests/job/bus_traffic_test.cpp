// What program jobs cost on the bus, by the simulator's counters: status memory is
// read in streams of consecutive status pages, so neither opening a job nor the
// status reads of a pass grow with the size of the device. The bus times go to the
// test log.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "bus/page_stream.h"
#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

class JobBusTraffic : public EpromTest {
 protected:
  struct Cost {
    std::uint64_t createResets = 0;
    std::uint64_t passResets = 0;
    double passMs = 0;
  };
  // Every device is on the bus for every measurement, so that the walk over the bus
  // a pass makes costs the same each time.
  void AddAll() {
    for (const FsFamily& f : {kEprom16, kEprom64, kEprom256}) devices.push_back(Use(f));
  }
  // The device formatted; then an empty job opened and programmed from a cold cache.
  Cost EmptyJob(int index, const FsFamily& f) {
    device = devices[static_cast<std::size_t>(index)];
    MakeCurrent(device);
    family = f;
    FormatProgrammed();
    Cost cost;
    fs::ResetPageCache();
    bus.ResetCounters();
    EXPECT_EQ(Job(), VESK_OK);
    cost.createResets = Resets();
    bus.ResetCounters();
    EXPECT_EQ(Program(), VESK_OK);
    cost.passResets = Resets();
    cost.passMs = static_cast<double>(bus.Counters().bus_time_ns) / 1e6;
    return cost;
  }
  std::vector<int> devices;
};

// On 16 pages the status memory a job needs is 5 status pages, on 256 pages 44: the
// resets of opening a job and of a pass on a larger device are no more than on the
// smallest (its status pages lie closer together and join into fewer streams), and
// the larger device pays only for the bytes.
TEST_F(JobBusTraffic, StatusMemoryIsReadInStreamsWhateverTheDeviceSize) {
  AddAll();
  const Cost small = EmptyJob(0, kEprom16);
  const Cost medium = EmptyJob(1, kEprom64);
  const Cost large = EmptyJob(2, kEprom256);
  EXPECT_LE(large.createResets, small.createResets);
  EXPECT_LE(medium.createResets, small.createResets);
  EXPECT_LE(large.passResets, small.passResets);
  EXPECT_LE(medium.passResets, small.passResets);
  std::printf("empty job: opened with %llu / %llu / %llu resets; programmed with %llu / %llu / %llu resets in "
              "%.1f / %.1f / %.1f ms on 16 / 64 / 256 pages\n",
              static_cast<unsigned long long>(small.createResets), static_cast<unsigned long long>(medium.createResets),
              static_cast<unsigned long long>(large.createResets), static_cast<unsigned long long>(small.passResets),
              static_cast<unsigned long long>(medium.passResets), static_cast<unsigned long long>(large.passResets),
              small.passMs, medium.passMs, large.passMs);
}

// A stream of status pages checks every page's CRC: a bit flipped at any slot of the
// read fails it, or a read again gives the true bytes, and never wrong ones.
TEST_F(JobBusTraffic, AFlippedSlotAnywhereInAStatusStreamIsNeverTakenForData) {
  Use(kEprom64);
  FormatProgrammed();
  const Octets status = Image(VSIM_AREA_STATUS);
  constexpr unsigned kFirst = 6;
  constexpr unsigned kCount = 4;  // pages 6 to 9: the bitmap's page among them
  const Octets truth(status.begin() + kFirst * 8, status.begin() + (kFirst + kCount) * 8);
  fs::ResetPageCache();
  bus.ResetCounters();
  Octets out(kCount * 8, 0);
  ASSERT_EQ(fs::ReadStatusPages(s(), b(), kFirst, kCount, out.data()), static_cast<short>(kCount * 8));
  ASSERT_EQ(out, truth);
  const std::uint64_t slots = Slots();
  const int failed = RefusedFlips(slots, [&](std::uint64_t slot) {
    std::fill(out.begin(), out.end(), 0);
    const short r = fs::ReadStatusPages(s(), b(), kFirst, kCount, out.data());
    if (r < 0) return true;
    EXPECT_EQ(r, static_cast<short>(kCount * 8)) << "slot " << slot;
    EXPECT_EQ(out, truth) << "flipped slot " << slot;
    return false;
  });
  // Every slot the device drives is checked: most flips must fail the read.
  EXPECT_GT(failed, static_cast<int>(kCount * 80));
}

// The data pages a pass checks before it programs them are read as one stream; its
// every page frame is checked: a bit flipped at any slot fails the read, or a read
// again gives the true bytes and redirections, never wrong ones.
TEST_F(JobBusTraffic, AFlippedSlotAnywhereInADataPageStreamIsNeverTakenForData) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(60, 3)), 60);  // pages 1 to 3, the root redirected
  ASSERT_EQ(Program(), VESK_OK);
  constexpr unsigned kFirst = 0;
  constexpr unsigned kCount = 4;
  const Octets image = Image();
  const Octets truth(image.begin() + kFirst * 32, image.begin() + (kFirst + kCount) * 32);
  const Octets status = Image(VSIM_AREA_STATUS);
  Octets named(kCount, 0);
  for (unsigned i = 0; i < kCount; ++i) named[i] = static_cast<std::uint8_t>(layout().Redirection(status, kFirst + i));
  ASSERT_NE(named[0], 0);  // one redirection among the pages read
  bus.ResetCounters();
  Octets out(kCount * 32, 0);
  Octets redirections(kCount, 0);
  ASSERT_EQ(generic::ReadDataPageStream(s(), b(), kFirst, kCount, out.data(), redirections.data()),
            static_cast<short>(kCount * 32));
  EXPECT_EQ(out, truth);
  EXPECT_EQ(redirections, named);
  EXPECT_EQ(bus.Counters().resets_normal, 1u);
  const std::uint64_t slots = Slots();
  int failed = 0;
  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    VsimFault fault{};
    fault.kind = VSIM_FAULT_FLIP_SLOT;
    fault.value = static_cast<int>(slot);
    bus.SetFault(fault);
    std::fill(out.begin(), out.end(), 0);
    const short r = generic::ReadDataPageStream(s(), b(), kFirst, kCount, out.data(), redirections.data());
    bus.ClearFaults();
    if (r < 0) {
      ++failed;
      continue;
    }
    ASSERT_EQ(out, truth) << "flipped slot " << slot;
    ASSERT_EQ(redirections, named) << "flipped slot " << slot;
  }
  // Every slot the device drives is checked: most flips must fail the read.
  EXPECT_GT(failed, static_cast<int>(kCount * 37 * 8 * 9 / 10));
}

}  // namespace
}  // namespace vesk::testing
