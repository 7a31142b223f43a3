// The file system's EPROM paths and what a program pass costs: the format of an EPROM
// device byte for byte, one pulse for each byte that differs, and the bus time of a
// 1 KB add-file append at standard and overdrive speed (figures to the test log).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

class EpromFileSystem : public EpromTest {};

struct FormatCase {
  FsFamily family;
  std::uint8_t bitmapPage;
  std::uint8_t statusPages;
};

// The root of an EPROM device names the first status page of its bitmap and how many
// status pages hold it.
TEST_F(EpromFileSystem, FormatWritesTheRootOfEachFamily) {
  const FormatCase cases[] = {{kEprom4, 0, 1}, {kDualSwitch4, 0, 1}, {kEprom16, 8, 1}, {kEprom64, 8, 1},
                              {kEprom256, 8, 4}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.family.label);
    Use(c.family, 0x700 + static_cast<std::uint64_t>(&c - cases));
    FormatProgrammed();
    const PagePacket root = PacketAt(Image(), 0);
    ASSERT_TRUE(root.ok);
    EXPECT_EQ(root.data, (Octets{0xAA, 0x00, 0x00, 0x00, 0x00, c.bitmapPage, c.statusPages, 0x00}));
    const ImageState state = EpromState();
    ASSERT_TRUE(state.valid) << state.problem;
    EXPECT_EQ(state.inUse, (std::set<int>{0}));
  }
}

struct CostCase {
  const char* what;
  FsFamily family;
  std::function<void(EpromTest&)> job;
};

// Every pulse of a pass changes a byte that had to change, and no such byte is
// programmed twice: pulses equal the data and status bytes that differ.
TEST_F(EpromFileSystem, APassPulsesOncePerByteThatDiffers) {
  const CostCase cases[] = {
      {"format", kEprom16, [](EpromTest& t) { ASSERT_EQ(t.Format(), VESK_OK); }},
      {"file of 100 bytes", kEprom64,
       [](EpromTest& t) {
         ASSERT_EQ(t.Format(), VESK_OK);
         ASSERT_EQ(t.Put("DATA", 1, Pattern(100, 1)), 100);
       }},
      {"directory and two files", kEprom256,
       [](EpromTest& t) {
         ASSERT_EQ(t.Format(), VESK_OK);
         ASSERT_EQ(t.MakeDir("LOGS"), VESK_OK);
         ASSERT_EQ(t.ChangeDir({"LOGS"}), VESK_OK);
         ASSERT_EQ(t.Put("ONE", 1, Pattern(40, 2)), 40);
         ASSERT_EQ(t.Put("TWO", 2, Pattern(300, 3)), 300);
       }},
      {"add file of 1 KB", kEprom256,
       [](EpromTest& t) {
         ASSERT_EQ(t.Format(), VESK_OK);
         ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(1024, 4)), 1024);
       }},
      {"kind 2 file", kEprom4,
       [](EpromTest& t) {
         ASSERT_EQ(t.Format(), VESK_OK);
         ASSERT_EQ(t.Put("A", 1, Pattern(20, 5)), 20);
       }},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.family, 0x800 + static_cast<std::uint64_t>(&c - cases));
    const Octets data = Image();
    const Octets status = Image(VSIM_AREA_STATUS);
    ASSERT_EQ(Job(), VESK_OK);
    c.job(*this);
    bus.ResetCounters();
    ASSERT_EQ(Program(), VESK_OK);
    const VsimCounters counters = bus.Counters();
    const int differing = Differing(data, Image()) + Differing(status, Image(VSIM_AREA_STATUS));
    const std::uint64_t slots = counters.slots_normal + counters.slots_overdrive;
    std::printf("%s: %d bytes differ, %llu pulses (ratio %.2f), %llu slots (%.1f per byte)\n", c.what, differing,
                static_cast<unsigned long long>(counters.program_pulses),
                static_cast<double>(counters.program_pulses) / differing, static_cast<unsigned long long>(slots),
                static_cast<double>(slots) / differing);
    EXPECT_EQ(counters.program_pulses, static_cast<std::uint64_t>(differing));
    EXPECT_EQ(counters.bytes_programmed, static_cast<std::uint64_t>(differing));
  }
}

// Bus time of appending 1 KB to an add file and programming it, at both speeds.
TEST_F(EpromFileSystem, AOneKilobyteAppendCostsLessAtOverdrive) {
  double milliseconds[2] = {0, 0};
  for (int overdrive = 0; overdrive < 2; ++overdrive) {
    Use(kEprom256, 0x900 + static_cast<std::uint64_t>(overdrive));
    FormatProgrammed();
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(100, 1)), 100);
    ASSERT_EQ(Program(), VESK_OK);
    ASSERT_EQ(LkAutoOverDrive(s(), b(), static_cast<short>(overdrive)), 1);
    fs::ResetPageCache();
    bus.ResetCounters();
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(1024, 2)), 1024);
    ASSERT_EQ(Program(), VESK_OK);
    const VsimCounters c = bus.Counters();
    milliseconds[overdrive] = static_cast<double>(c.bus_time_ns) / 1e6;
    std::printf("1 KB add-file append at %s speed: %.1f ms of bus time, %llu pulses, %llu + %llu slots\n",
                overdrive ? "overdrive" : "standard", milliseconds[overdrive],
                static_cast<unsigned long long>(c.program_pulses), static_cast<unsigned long long>(c.slots_normal),
                static_cast<unsigned long long>(c.slots_overdrive));
    if (overdrive) {
      EXPECT_GT(c.slots_overdrive, c.slots_normal);
    }
    const ImageState state = EpromState();
    ASSERT_TRUE(state.valid) << state.problem;
    ASSERT_EQ(state.files.at("/LOG.100").size(), 1148u);  // 1124 bytes on 41 pages
  }
  EXPECT_LT(milliseconds[1], milliseconds[0]);
}

}  // namespace
}  // namespace vesk::testing
