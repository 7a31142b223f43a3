// What the round trips of the line cost once a USB serial adapter's latency timer
// holds every answer back: a search pass, a 2 KB file read and a listing, counted
// in runs by the driver and timed on the emulator at 0, 1 and 16 ms of latency.
// The counts are checked against what the driver promises; the times must show the
// latency (each run waits for it), and all figures are printed for the README.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"
#include "serial_bus_link.h"
#include "vser32.h"

namespace {

using vesk::testing::FileSystemTest;

struct Cost {
  std::uint64_t runs = 0;
  double milliseconds = 0;
};

class LineLatency : public FileSystemTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void TearDown() override { SetLatency(0); }
  void SetLatency(unsigned milliseconds) {
    vser::testing::SerialBusLink::Current()->answerer().SetLatency(milliseconds);
  }

  std::uint64_t Runs() {
    VserCounters c{};
    reinterpret_cast<VserGetCountersFunction>(bus.DriverEntry("VserGetCounters"))(bus.portNumber(), &c);
    return c.runs;
  }
  template <class F>
  Cost Measure(const char* what, F operation) {
    vesk::fs::ResetPageCache();  // each operation reads the device, as a fresh vesk run does
    const std::uint64_t before = Runs();
    const auto start = std::chrono::steady_clock::now();
    operation();
    Cost cost;
    cost.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.runs = Runs() - before;
    std::printf("latency %2u ms: %-22s %4llu round trips, %8.1f ms\n", GetParam(), what,
                static_cast<unsigned long long>(cost.runs), cost.milliseconds);
    return cost;
  }
  // Every run waits for the latency at least once.
  void ExpectLatencyShows(const Cost& cost) {
    EXPECT_GE(cost.milliseconds, 0.9 * static_cast<double>(cost.runs * GetParam())) << "the answers were not held back";
  }
};

TEST_P(LineLatency, SearchPassTwoKilobyteReadAndListing) {
  Use(vesk::testing::kNvram256);
  ASSERT_EQ(Format(), 1);
  const auto contents = vesk::testing::Pattern(2048, 7);
  ASSERT_EQ(Put("DATA", 0, contents), 2048);
  ASSERT_EQ(Put("LOG", 1, vesk::testing::Pattern(40, 3)), 40);
  SetLatency(GetParam());

  const Cost pass = Measure("search pass", [&] { ASSERT_EQ(LkFirst(s(), b()), 1); });
  EXPECT_LE(pass.runs, 66u);
  ExpectLatencyShows(pass);
  MakeCurrent(device);

  vesk::testing::Octets read;
  const Cost file = Measure("2 KB file read", [&] { ASSERT_EQ(Get("DATA", 0, &read), 2048); });
  EXPECT_EQ(read, contents);
  // The directory's page (a reset and a block), then the file's 74 pages read
  // ahead: a reset and blocks of 8, 16, 32 and 18 pages.
  EXPECT_LE(file.runs, 7u);
  ExpectLatencyShows(file);

  std::vector<std::string> listing;
  const Cost ls = Measure("listing of the root", [&] { listing = List(); });
  EXPECT_EQ(listing.size(), 2u);
  ExpectLatencyShows(ls);
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, LineLatency, ::testing::Values(0u, 1u, 16u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "Latency" + std::to_string(info.param) + "ms";
                         });

}  // namespace
