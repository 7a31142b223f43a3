// What the line costs: the bus time of a search pass and of a 32-byte page read,
// counted in resets and slots on the line and computed from the UART rates, next
// to the wall time they take on the emulator, the slots per system call and the
// driver's CPU time per slot. The counts are checked; the figures are printed
// (drivers/serial/README.md quotes them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "dispatch/vesk32.h"
#include "line_code.h"
#include "serial_bus_link.h"
#include "support/simulated_bus.h"
#include "vser32.h"

namespace {

using vesk::testing::SimulatedBus;
namespace line = vser::line;

// UART time of the line bytes: 10 bits each, resets at 9600 Bd, slots at 115200 Bd.
double LineMilliseconds(std::uint64_t resets, std::uint64_t slots) {
  const double bits = line::kBitsPerUartByte;
  return 1000.0 * (resets * bits / line::kResetRate + slots * bits / line::kSlotRate);
}

double ThreadCpuSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

class LineFigures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  VserCounters Line() {
    VserCounters c{};
    reinterpret_cast<VserGetCountersFunction>(bus.DriverEntry("VserGetCounters"))(bus.portNumber(), &c);
    return c;
  }
  // Runs `operation` `rounds` times; the line's counts of one round, with the
  // figures printed.
  template <class F>
  VserCounters Measure(const char* what, int rounds, F operation) {
    const VserCounters before = Line();
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) operation();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const VserCounters after = Line();
    VserCounters one{};
    one.resets = (after.resets - before.resets) / rounds;
    one.slots = (after.slots - before.slots) / rounds;
    one.write_calls = (after.write_calls - before.write_calls) / rounds;
    one.read_calls = (after.read_calls - before.read_calls) / rounds;
    one.runs = (after.runs - before.runs) / rounds;
    std::printf("%s: %llu resets, %llu slots in %llu runs; %llu write and %llu read calls (%.1f slots per call)\n"
                "  bus time at 9600/115200 Bd: %.2f ms; on the emulator: %.3f ms; driver CPU %.2f us per slot\n",
                what, static_cast<unsigned long long>(one.resets), static_cast<unsigned long long>(one.slots),
                static_cast<unsigned long long>(one.runs), static_cast<unsigned long long>(one.write_calls),
                static_cast<unsigned long long>(one.read_calls),
                static_cast<double>(one.slots) / static_cast<double>(one.write_calls + one.read_calls),
                LineMilliseconds(one.resets, one.slots), wall / rounds,
                1e6 * cpu / static_cast<double>(after.slots - before.slots));
    return one;
  }
  SimulatedBus bus;
};

TEST_F(LineFigures, SearchPassIsOneResetAndTwoHundredSlots) {
  bus.AddDevice(0x10, 0x31415);
  const VserCounters one = Measure("search pass, one device", 50, [&] { ASSERT_EQ(LkFirst(bus.session(), bus.stateBuffer()), 1); });
  // The command byte, then 64 times two read slots and the direction written.
  EXPECT_EQ(one.resets, 1u);
  EXPECT_EQ(one.slots, 8u + 64u * 3u);
  // The driver's own search: the reset, the command with the first pair, then one
  // run per direction with the next pair riding along.
  EXPECT_EQ(one.runs, 66u);
}

TEST_F(LineFigures, LaterPassesOfAnEnumerationSendTheKnownPathInOneRun) {
  constexpr int kDevices = 8;
  for (int i = 0; i < kDevices; ++i) bus.AddDevice(0x10, 0x1000 + 0x3571u * static_cast<unsigned>(i));
  std::vector<std::uint64_t> runs;
  VserCounters before = Line();
  for (short r = LkFirst(bus.session(), bus.stateBuffer()); r == 1; r = LkNext(bus.session(), bus.stateBuffer())) {
    const VserCounters after = Line();
    runs.push_back(after.runs - before.runs);
    before = after;
  }
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kDevices));
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::printf("enumeration pass %zu: %llu round trips\n", i + 1, static_cast<unsigned long long>(runs[i]));
    total += runs[i];
    if (i == 0) {
      EXPECT_EQ(runs[i], 66u);
    } else {
      EXPECT_LT(runs[i], 66u) << "pass " << i + 1 << " sent its known path slot by slot";
    }
  }
  std::printf("enumeration of %d devices: %llu round trips (%.1f a pass)\n", kDevices,
              static_cast<unsigned long long>(total), static_cast<double>(total) / kDevices);
}

TEST_F(LineFigures, PageReadIsOneResetSelectionCommandAndThirtyTwoBytes) {
  // Family 21: 32-byte pages read with the read-memory command and no CRC.
  const int device = bus.AddDevice(0x21, 0x2718);
  const auto rom = bus.DeviceRom(device);
  std::vector<short> elements(rom.begin(), rom.end());
  ASSERT_EQ(LkRom(bus.session(), bus.stateBuffer(), elements.data()), 1);
  unsigned char page[40];
  const VserCounters one = Measure("32-byte page read", 50, [&] {
    ASSERT_EQ(LkExtendedReadPage(bus.session(), bus.stateBuffer(), 1, page, 0), 32);
  });
  EXPECT_EQ(one.resets, 1u);
  // The selection (match ROM and the ROM number), the command and address, the
  // page and what the memory kind reads after it.
  EXPECT_GE(one.slots, 8u * (9u + 3u + 32u));
  // Whole blocks go as one run each: far fewer calls than bytes.
  EXPECT_LT(one.write_calls, 9u + 3u + 32u);
}

}  // namespace
