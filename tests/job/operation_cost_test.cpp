// What the file operations cost on a 256-page EPROM device, each in a program job of
// its own from a cold start (a new session, nothing cached), by the simulator's
// counters, against the least the on-device format forces: the bytes that change,
// each programmed with one pulse in runs of consecutive addresses, and one read of
// each directory packet the operation must know. The figures go to the test log; each
// row's bound is what the library reaches (a little above it), so that a change that
// costs more fails. Beside it stands a second minimum that adds the status memory
// every job must read (before it programs, the device view: protection, pages in
// use and every page's redirection byte; at its opening, the bitmap and the bus
// walk), about 285 ms on 256 pages that the bytes alone leave out: against that, the
// small operations hold to 2x. A full-device put stays within 1.08x: of its pages only
// those whose packet holds a 0xFF byte are read before they are programmed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

// Bus time at normal speed, from the simulator's timings (drivers/sim/README.md).
constexpr double kResetMs = 0.960;
constexpr double kByteMs = 8 * 0.065;
constexpr double kPulseMs = 0.480;
// A new access: reset, selection by ROM number (9 bytes), command and address (3).
constexpr double kAccessMs = kResetMs + 12 * kByteMs;
// A programmed byte: the byte, its CRC-16 (2), the pulse and the read-back; the first
// byte of a run also opens the write command.
constexpr double kProgrammedByteMs = 4 * kByteMs + kPulseMs;
// A packet read of one page of kind 3: redirection byte, its CRC, 32 bytes, their CRC.
constexpr double kPageReadMs = kAccessMs + 37 * kByteMs;

// What a pass must read of status memory before it programs anything (the device view,
// src/job/device_view.h), on 256 pages: b = 32 bitmap bytes, s = 4 status pages a
// view. Protected pages (status pages 0..3), protected redirections (4..7) and the
// pages in use (8..11) are one stream of 12 status pages; the redirection bytes
// (32..63) another of 32. A status page on the stream is its 8 bytes and a CRC-16.
constexpr double kStatusPageMs = 10 * kByteMs;
constexpr double kDeviceViewMs = 2 * kAccessMs + (12 + 32) * kStatusPageMs;
// And opening the job reads the bitmap (status pages 8..11) and makes sure the device
// is on the bus: a search pass (a reset, the command and 64 bits of 3 slots).
constexpr double kJobOpeningMs = kAccessMs + 4 * kStatusPageMs + kResetMs + (8 + 3 * 64) * 0.065;
constexpr double kRequiredReadsMs = kDeviceViewMs + kJobOpeningMs;

struct Cost {
  std::uint64_t resets = 0;
  std::uint64_t slots = 0;
  std::uint64_t pulses = 0;
  double ms = 0;
};

// The least a change from `before` to `after` costs to program: a pulse and its frame
// for each byte that differs, a new write command for each run of adjacent ones.
double ProgrammingMinimumMs(const Octets& before, const Octets& after) {
  double ms = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const bool differs = before[i] != after[i];
    if (differs) ms += kProgrammedByteMs + (inRun ? 0 : kAccessMs);
    inRun = differs;
  }
  return ms;
}

class OperationCost : public EpromTest {
 protected:
  void SetUp() override {
    EpromTest::SetUp();
    device = Use(kEprom256);
  }
  // A root of four entries: three files and a directory, put in one job.
  void FourEntryRoot() {
    FormatProgrammed();
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(Put("ONE", 1, Pattern(100, 1)), 100);
    ASSERT_EQ(Put("TWO", 1, Pattern(40, 2)), 40);
    ASSERT_EQ(Put("SIX", 1, {}), 0);
    ASSERT_EQ(MakeDir("SUB"), VESK_OK);
    ASSERT_EQ(Program(), VESK_OK);
  }
  // Runs `operation` in a job of its own as a new program would: a new session,
  // nothing cached. The cost, and the least the format forces for what changed on the
  // device with `packetReads` directory packets read.
  Cost Measure(const std::function<void()>& operation, int packetReads, double* minimumMs) {
    fs::ResetPageCache();
    EXPECT_TRUE(bus.RestartSession());
    MakeCurrent(device);
    const Octets data = Image();
    const Octets status = Image(VSIM_AREA_STATUS);
    bus.ResetCounters();
    EXPECT_EQ(Job(), VESK_OK);
    operation();
    EXPECT_EQ(Program(), VESK_OK);
    const VsimCounters c = bus.Counters();
    *minimumMs = ProgrammingMinimumMs(data, Image()) + ProgrammingMinimumMs(status, Image(VSIM_AREA_STATUS)) +
                 packetReads * kPageReadMs;
    return {c.resets_normal + c.resets_overdrive, c.slots_normal + c.slots_overdrive, c.program_pulses,
            static_cast<double>(c.bus_time_ns) / 1e6};
  }
  static void Report(const char* row, const Cost& cost, double minimumMs) {
    const double withReads = minimumMs + kRequiredReadsMs;
    std::printf("EPROM %-16s %8.1f ms (%llu resets, %llu slots, %llu pulses), minimum %7.1f ms: %.2fx; "
                "with the status reads a job must make %7.1f ms: %.2fx\n",
                row, cost.ms, static_cast<unsigned long long>(cost.resets), static_cast<unsigned long long>(cost.slots),
                static_cast<unsigned long long>(cost.pulses), minimumMs, cost.ms / minimumMs, withReads,
                cost.ms / withReads);
    EXPECT_GE(cost.ms, withReads) << row << ": below the minimum, so the minimum is wrong";
  }
};

struct Row {
  const char* name;
  int packetReads;  // directory packets the operation must read
  double bound;     // the ratio to the minimum the library reaches
  std::function<void(OperationCost&)> operation;
};

class SmallOperationCost : public OperationCost, public ::testing::WithParamInterface<Row> {};

TEST_P(SmallOperationCost, StaysWithinItsBoundOfTheMinimum) {
  const Row& row = GetParam();
  if (std::string(row.name) != "format") FourEntryRoot();
  double minimum = 0;
  const Cost cost = Measure([&] { row.operation(*this); }, row.packetReads, &minimum);
  Report(row.name, cost, minimum);
  ASSERT_GT(minimum, 0);
  EXPECT_LE(cost.ms, row.bound * minimum);
  // Counting the status memory every job must read, the goal of 2x holds.
  EXPECT_LE(cost.ms, 2.0 * (minimum + kRequiredReadsMs));
  // What the job did is what the format reader sees (a page once used stays in use on
  // EPROM: a deleted file's pages are not counted).
  const ImageState state = EpromState();
  EXPECT_TRUE(state.valid) << state.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmallOperationCost,
    ::testing::Values(Row{"format", 0, 9.3, [](OperationCost& t) { EXPECT_EQ(t.Format(), VESK_OK); }},
                      Row{"put_empty", 1, 6.4, [](OperationCost& t) { EXPECT_EQ(t.Put("NEW", 1, {}), 0); }},
                      Row{"mkdir", 1, 5.7, [](OperationCost& t) { EXPECT_EQ(t.MakeDir("DIR"), VESK_OK); }},
                      Row{"mv", 1, 4.5, [](OperationCost& t) { EXPECT_EQ(t.Rename("ONE", 1, "UNO", 1), VESK_OK); }},
                      Row{"rm", 1, 5.5, [](OperationCost& t) { EXPECT_EQ(t.Remove("ONE", 1), VESK_OK); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that takes every free page: the programming of its packets is nearly all the
// cost.
TEST_F(OperationCost, AFullDevicePutStaysWithinItsBoundOfTheMinimum) {
  FormatProgrammed();
  double minimum = 0;
  const Cost cost = Measure(
      [&] {
        Octets entry = Entry("BIG", 1);
        short allowance = 0;
        const short h = LkCreateFile(s(), b(), &allowance, entry.data());
        ASSERT_GE(h, 0);
        ASSERT_EQ(LkCloseFile(s(), b(), h), VESK_OK);
        ASSERT_GT(allowance, 0);
        const Octets data = Pattern(allowance, 9);
        ASSERT_EQ(Put("BIG", 1, data), allowance);
      },
      1, &minimum);
  Report("full_device_put", cost, minimum);
  EXPECT_LE(cost.ms, 1.08 * minimum);
  EXPECT_LE(cost.ms, 1.08 * (minimum + kRequiredReadsMs));
}

}  // namespace
}  // namespace vesk::testing
