// What vesk dump costs in runs of the serial line driver, the figure a USB serial
// adapter's latency multiplies. Data memory whose read command runs on over the
// pages goes as one stream: a reset, then one run per VESK_MAX_BLOCK slot bytes of
// the selection, command and everything the device sends, however many pages that
// is. Status memory is read page by page, each page its own command: a reset and
// one run a page.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "bus_session.h"
#include "device_choice.h"
#include "memory_reader.h"
#include "serial_bus_link.h"
#include "support/simulated_bus.h"
#include "vesk32.h"
#include "vser32.h"

namespace vesk::tool {
namespace {

constexpr int kPort = 3;
constexpr int kPortType = 8;
constexpr std::uint64_t kSelectionBytes = 9;  // 0x55 and the 8 ROM bytes

struct RunsCase {
  const char* name;
  int family;
  MemoryArea area;
  std::uint64_t streamBytes;  // data: everything after the selection; 0 for a page-by-page read
};

std::uint64_t BlocksOf(std::uint64_t bytes) { return (bytes + VESK_MAX_BLOCK - 1) / VESK_MAX_BLOCK; }

class DumpLineRuns : public ::testing::TestWithParam<RunsCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start({"vsim32", kPortType, kPort})); }

  std::uint64_t Runs() {
    VserCounters counters{};
    EXPECT_EQ(reinterpret_cast<VserGetCountersFunction>(bus.DriverEntry("VserGetCounters"))(kPort, &counters), 1);
    return counters.runs;
  }

  testing::SimulatedBus bus;
};

TEST_P(DumpLineRuns, WholeAreaTakesTheRunsOfItsCommands) {
  const RunsCase c = GetParam();
  bus.AddDevice(c.family, 1);
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen =
      ChooseDevice(session, DeviceChoice{std::nullopt, c.family}, DeviceNeed{"device", [](const FamilyInfo&) {
                     return true;
                   }});
  const int pages = c.area == MemoryArea::Status ? chosen.family.statusPageCount : chosen.family.pageCount;
  ASSERT_GT(pages, 1);
  const std::uint64_t before = Runs();
  const MemoryImage image = ReadMemory(session, chosen, c.area, PageRange{0, pages}, false);
  const std::uint64_t runs = Runs() - before;

  EXPECT_EQ(image.bytes.size(), static_cast<std::size_t>(pages) * static_cast<std::size_t>(PageLengthOf(chosen.family, c.area)));
  const std::uint64_t expected =
      c.streamBytes > 0 ? 1 + BlocksOf(kSelectionBytes + c.streamBytes) : 2 * static_cast<std::uint64_t>(pages);
  EXPECT_EQ(runs, expected) << pages << " pages";
  std::printf("%-24s %3d pages: %3llu runs of the line\n", c.name, pages, static_cast<unsigned long long>(runs));
}

INSTANTIATE_TEST_SUITE_P(
    Areas, DumpLineRuns,
    ::testing::Values(RunsCase{"nvram_kind1_8k", 0x0C, MemoryArea::Data, 3 + 8192},
                      RunsCase{"nvram_kind1_2k", 0x0A, MemoryArea::Data, 3 + 2048},
                      RunsCase{"eprom_kind3_8k", 0x0F, MemoryArea::Data, 3 + 256 * (3 + 32 + 2)},
                      RunsCase{"eprom_kind3_8k_status", 0x0F, MemoryArea::Status, 0},
                      RunsCase{"eprom_kind3_2k_status", 0x0B, MemoryArea::Status, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::tool
