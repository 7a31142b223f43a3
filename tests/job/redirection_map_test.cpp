// Following redirections through the session's map of the device's redirection
// bytes: a root that reached its entries through many jobs lists as cheaply as one
// written in a single job, and a map that the device contradicts is never followed
// to a wrong page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
  std::uint64_t Resets() {
    const VsimCounters c = bus.Counters();
    return c.resets_normal + c.resets_overdrive;
  }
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

}  // namespace
}  // namespace vesk::testing
