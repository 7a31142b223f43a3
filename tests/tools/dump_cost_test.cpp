// What vesk dump costs on the bus, counted by the simulator: a kind whose read
// command streams is read whole with one reset, one selection and one read command,
// and the bytes are those of the device's memory, checked where the device sends
// CRCs; a kind read page by page costs a reset per page.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "bus_session.h"
#include "device_choice.h"
#include "memory_reader.h"
#include "support/simulated_bus.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

constexpr int kPort = 3;
constexpr int kPortType = 8;
constexpr std::uint64_t kSelectionBytes = 9;  // 0x55 and the 8 ROM bytes

// One row of the streaming test: the device to simulate and the traffic and result that reading it
// whole must give. The pagesWithExtraBytes field is the number of notes expected, 0 for a kind
// whose pages carry nothing beside their data.
struct StreamCase {
  const char* name;
  int family;
  int bytes;                 // memory image
  std::uint64_t streamBytes; // everything after the selection: command, address, CRCs, data
  bool checked;
  std::size_t pagesWithExtraBytes;
};

// Not itself a gtest fixture, so that both the parameterised and the plain fixture below can
// inherit it beside their own gtest base.
class DumpFixture {
 protected:
  // Returns the result instead of asserting, so that each SetUp can assert it and stop the test
  // when the bus does not start.
  bool StartBus() { return bus.Start({"vsim32", kPortType, kPort}); }

  // Selects by family code alone, with no ROM number given, and the need accepts every family. A
  // test therefore puts one device of the family on its bus.
  static ChosenDevice Choose(BusSession& session, int family) {
    return ChooseDevice(session, DeviceChoice{std::nullopt, family},
                        DeviceNeed{"device", [](const FamilyInfo&) { return true; }});
  }

  // Fills the simulated memory through the driver's own entry point instead of bus commands. It
  // returns void because ASSERT_EQ can only be used in such a function.
  void WriteImage(int device, int area, int offset, std::vector<unsigned char> bytes) {
    const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus.DriverEntry("VsimWriteMemory"));
    ASSERT_EQ(write(kPort, device, area, offset, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
  }

  // As a fixture member the bus outlives the BusSession that each test body holds as a local.
  testing::SimulatedBus bus;
};

class DumpCost : public ::testing::TestWithParam<StreamCase>, protected DumpFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartBus()); }
};

TEST_P(DumpCost, StreamingKindIsReadWholeWithOneResetAndOneCommand) {
  const StreamCase c = GetParam();
  const int device = bus.AddDevice(c.family, 1);
  std::vector<unsigned char> pattern(static_cast<std::size_t>(c.bytes));
  // The bytes count up from 7 and wrap after 255, so byte 249 is 0. Neighbouring pages differ, and
  // a page lost, repeated or shifted by one shows in the comparison.
  std::iota(pattern.begin(), pattern.end(), 7);
  WriteImage(device, VSIM_AREA_DATA, 0, pattern);

  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, c.family);
  const PageRange whole{0, chosen.family.pageCount};
  // Choosing the device may itself use the bus, so the counters start again here and hold the read
  // alone.
  bus.ResetCounters();
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, whole, false);
  const VsimCounters counters = bus.Counters();

  EXPECT_EQ(image.bytes, pattern);
  EXPECT_EQ(image.checked, c.checked);
  EXPECT_EQ(image.notes.size(), c.pagesWithExtraBytes);
  EXPECT_EQ(counters.resets_normal, 1u);
  // A byte takes eight slots, and resets are counted apart. For eprom_kind4 the stream is 3 + 4 *
  // 37 = 151 bytes; with the 9 of the selection that makes 160 bytes, or 1280 slots.
  EXPECT_EQ(counters.slots_normal, 8 * (kSelectionBytes + c.streamBytes));
  EXPECT_EQ(counters.slots_overdrive, 0u);
  RecordProperty("bus_time_ns", std::to_string(counters.bus_time_ns));
  // The estimate that the progress bar shows is the bus time the simulator counts.
  EXPECT_NEAR(EstimatedReadSeconds(chosen.family, MemoryArea::Data, whole, BusSpeed::Normal),
              static_cast<double>(counters.bus_time_ns) * 1e-9, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DumpCost,
    ::testing::Values(StreamCase{"nvram_kind1_8k", 0x0C, 8192, 3 + 8192, false, 0},
                      StreamCase{"eeprom_kind7", 0x23, 512, 3 + 512, false, 0},
                      StreamCase{"eeprom_kind5_one_address_byte", 0x14, 32, 2 + 32, false, 0},
                      StreamCase{"eprom_kind3_8k", 0x0F, 8192, 3 + 256 * (3 + 32 + 2), true, 0},
                      StreamCase{"eprom_kind4", 0x12, 128, 3 + 4 * (3 + 32 + 2), true, 0},
                      StreamCase{"eprom_kind2_crc8", 0x09, 128, 3 + 1 + 4 * (32 + 1), true, 0},
                      StreamCase{"nvram_kind6_extra_bytes", 0x1A, 512, 3 + 16 * (32 + 8 + 2), true, 16},
                      StreamCase{"logger_kind8", 0x21, 512, 3 + 16 * (32 + 2), true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class DumpChecks : public ::testing::Test, protected DumpFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartBus()); }
};

TEST_F(DumpChecks, RedirectedEpromPageIsNotedWithItsReplacement) {
  const int device = bus.AddDevice(0x0F, 1);
  // The status byte for page p is at 256 + p and holds the replacement's number as its one's
  // complement: ~9 is 0xF6.
  WriteImage(device, VSIM_AREA_STATUS, 256 + 5, {static_cast<unsigned char>(~9)});  // page 5 -> page 9
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, 0x0F);
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, {0, 16}, false);
  ASSERT_EQ(image.notes.size(), 1u);
  EXPECT_EQ(image.notes[0].page, 5);
  EXPECT_EQ(image.notes[0].redirectedTo, 9);
}

TEST_F(DumpChecks, ExtraBytesComeWithTheirPage) {
  const int device = bus.AddDevice(0x1A, 1);  // kind 6: 8 extra bytes per page
  // Page 3's extra bytes start at 3 * 8 = 24.
  WriteImage(device, VSIM_AREA_EXTRA, 3 * 8, {1, 2, 3, 4, 5, 6, 7, 8});
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, 0x1A);
  // The range is a first page and a count: pages 2, 3 and 4. Page 3 is thus notes[1], and the
  // first address is 2 * 32 = 64.
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, {2, 3}, false);
  ASSERT_EQ(image.notes.size(), 3u);
  EXPECT_EQ(image.notes[1].page, 3);
  EXPECT_EQ(image.notes[1].extra, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(image.notes[0].extra, std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(image.firstAddress, 64);
}

TEST_F(DumpChecks, CorruptedCrcFailsTheDumpOfACheckedKind) {
  for (int family : {0x0F, 0x09, 0x1A, 0x21}) {
    // Devices of earlier rounds stay on the bus, so the fault names this device and the choice
    // goes by its family.
    const int device = bus.AddDevice(family, 2);
    VsimFault fault{};
    fault.kind = VSIM_FAULT_CORRUPT_CRC;
    fault.device = device;
    fault.count = 1;
    bus.SetFault(fault);
    BusSession session(PortChoice{kPort, kPortType});
    const ChosenDevice chosen = Choose(session, family);
    // Four pages fit even the smallest kind here, 0x09, whose 128 bytes are exactly four pages of
    // 32.
    EXPECT_THROW(ReadMemory(session, chosen, MemoryArea::Data, {0, 4}, false), ToolFailure) << family;
    bus.ClearFaults();
  }
}

TEST_F(DumpChecks, PageReadKindCostsOneResetPerPage) {
  bus.AddDevice(0x18, 1);  // kind 10, 16 pages with extra bytes
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, 0x18);
  bus.ResetCounters();
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, {0, 16}, false);
  EXPECT_EQ(bus.Counters().resets_normal, 16u);
  EXPECT_EQ(image.bytes.size(), 512u);
  EXPECT_EQ(image.notes.size(), 16u);  // each page's 8 extra bytes
}

}  // namespace
}  // namespace vesk::tool
