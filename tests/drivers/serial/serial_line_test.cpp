// The library on the serial line driver, the line emulator at the far end with the
// simulator's bus: what a user with a cable and the circuit gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <set>
#include <vector>

#include "control_entries.h"
#include "dispatch/vesk32.h"
#include "emulator/line_answerer.h"
#include "line_code.h"
#include "serial_bus_link.h"
#include "support/simulated_bus.h"
#include "vser32.h"

namespace {

using vesk::testing::SimulatedBus;
using vser::emulator::LineAnswerer;
using vser::emulator::LineBehaviour;
using vser::emulator::LineFrame;
using vser::testing::SerialBusLink;
using Rom = std::array<std::uint8_t, 8>;

// ---- the emulator's check of the line settings ---------------------------------------

TEST(LineEmulator, BytesAtAWrongRateOrFrameAreViolationsAndFindNoDevice) {
  constexpr int kPort = 6;
  ASSERT_EQ(vsim::control::VsimClearBus(kPort), 1);
  ASSERT_GE(vsim::control::VsimAddDevice(kPort, 0x10, 0x42), 0);
  struct Case {
    const char* what;
    std::uint8_t byte;
    LineFrame frame;
    bool violation;
    std::uint8_t echo;
  };
  const Case cases[] = {
      {"reset", 0xF0, {9600}, false, 0xE0},  // a presence pulse
      {"reset at the slot rate", 0xF0, {115200}, true, 0xF0},
      {"reset at 19200", 0xF0, {19200}, true, 0xF0},
      {"reset with parity", 0xF0, {9600, true, true}, true, 0xF0},
      {"slot at the reset rate", 0xFF, {9600}, true, 0xFF},
      {"slot, 7 data bits", 0xFF, {115200, false}, true, 0xFF},
      {"slot, two stop bits", 0x00, {115200, true, false, true}, true, 0x00},
      {"a byte that is neither", 0x55, {115200}, true, 0x55},
      {"write-0 slot", 0x00, {115200}, false, 0x00},
  };
  for (const Case& c : cases) {
    LineAnswerer answerer(kPort);
    std::vector<std::uint8_t> echoes;
    answerer.Answer(&c.byte, 1, c.frame, echoes);
    ASSERT_EQ(echoes.size(), 1u) << c.what;
    EXPECT_EQ(echoes[0], c.echo) << c.what;
    EXPECT_EQ(answerer.Violations().size(), c.violation ? 1u : 0u) << c.what;
  }
}

// ---- the library over the line --------------------------------------------------------

class OverTheLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Start());
    link = SerialBusLink::Current();
    ASSERT_NE(link, nullptr);
  }
  void TearDown() override {
    for (const auto& v : link->answerer().Violations()) ADD_FAILURE() << "line violation: " << Describe(v);
  }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  Rom Current() {
    Rom rom;
    std::copy_n(bus.block().rom(), 8, rom.begin());
    return rom;
  }
  VserCounters LineCounters() {
    VserCounters c{};
    const auto get = reinterpret_cast<VserGetCountersFunction>(bus.DriverEntry("VserGetCounters"));
    EXPECT_EQ(get(bus.portNumber(), &c), 1);
    return c;
  }

  SimulatedBus bus;
  SerialBusLink* link = nullptr;
};

// ---- lines that do not answer as a bus ------------------------------------------------

struct BrokenLine {
  const char* name;
  LineBehaviour behaviour;
  unsigned stopAfter;
  unsigned lateMilliseconds;
  short result;          // of every primitive
  const char* error;     // a part of VserLastError's text
  bool resetToo = true;  // false: the line fails runs longer than a reset's one byte
};

class BrokenLines : public OverTheLine, public ::testing::WithParamInterface<BrokenLine> {
 protected:
  std::string LastError() {
    char text[512] = {};
    reinterpret_cast<VserLastErrorFunction>(bus.DriverEntry("VserLastError"))(bus.portNumber(), text, sizeof text);
    return text;
  }
};

// What any failure of this driver may cost: the echo margin, the line's settling
// time and scheduling slack.
constexpr auto kBound = std::chrono::milliseconds(3000);

TEST_P(BrokenLines, EveryPrimitiveFailsInBoundedTimeAndTheLineRecovers) {
  bus.AddDevice(0x10, 0x123456);
  const BrokenLine& c = GetParam();
  unsigned char block[32] = {};
  const std::function<short()> primitives[] = {
      [&] { return LkTouchReset(s()); },
      [&] { return LkTouchByte(s(), 0xFF); },
      [&] { return LkBlockStream(s(), block, sizeof block); },
  };
  for (std::size_t i = c.resetToo ? 0 : 1; i < std::size(primitives); ++i) {
    link->answerer().SetBehaviour(c.behaviour, c.stopAfter, c.lateMilliseconds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(primitives[i](), c.result) << "primitive " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
    // Back to a sound line: late or partial echoes of the failed run must not be
    // taken for the next run's.
    link->answerer().SetBehaviour(LineBehaviour::Bus);
    EXPECT_EQ(LkTouchReset(s()), 1);
    EXPECT_EQ(LkTouchByte(s(), 0x33), 0x33);  // read ROM
    EXPECT_EQ(LkTouchByte(s(), 0xFF), 0x10);  // the family code
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLines,
    ::testing::Values(
        BrokenLine{"silent", LineBehaviour::Silent, 0, 0, VESK_BUS_PORT_FAULT, "did not echo"},
        BrokenLine{"garbage", LineBehaviour::Garbage, 0, 0, VESK_BUS_CHECK_FAILED, "is not one a bus line gives"},
        BrokenLine{"stopsMidByte", LineBehaviour::StopAfterBytes, 3, 0, VESK_BUS_PORT_FAULT,
                   "stopped echoing after 3", false},
        BrokenLine{"late", LineBehaviour::Late, 0, 450, VESK_BUS_PORT_FAULT, "echo"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what the library does over the line ----------------------------------------------

TEST_F(OverTheLine, DefaultBusIsEnumeratedOnceEach) {
  const auto load = reinterpret_cast<VsimLoadDefaultBusFunction>(bus.DriverEntry("VsimLoadDefaultBus"));
  ASSERT_EQ(load(bus.portNumber()), VSIM_OK);
  const int count = reinterpret_cast<VsimDeviceCountFunction>(bus.DriverEntry("VsimDeviceCount"))(bus.portNumber());
  ASSERT_GT(count, 5);
  std::set<Rom> expected;
  for (int i = 0; i < count; ++i) expected.insert(bus.DeviceRom(i));

  std::vector<Rom> found;
  for (short r = LkFirst(s(), b()); r == 1 && found.size() < 100; r = LkNext(s(), b())) found.push_back(Current());
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(std::set<Rom>(found.begin(), found.end()), expected);
}

// The driver's own search writes no log of its own: the library logs its passes
// as it logs those of the generic search.
TEST(SearchLogOverTheLine, DriversOwnPassIsLoggedLikeTheGenericOne) {
  SimulatedBus bus;
  SimulatedBus::Options options;
  options.debugLevel = 2;
  ASSERT_TRUE(bus.Start(options));
  const auto rom = bus.DeviceRom(bus.AddDevice(0x10, 0x31415));
  const std::string before = bus.ReadDebugLog();
  ASSERT_EQ(LkFirst(bus.session(), bus.stateBuffer()), 1);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "__VESK32_%04X_Search>> reset 1, cmd F0, ld 0, lf 0, last 1\n"
                "  found device: %02X %02X %02X %02X %02X %02X %02X %02X \n",
                static_cast<unsigned>(bus.session()), rom[0], rom[1], rom[2], rom[3], rom[4], rom[5], rom[6], rom[7]);
  EXPECT_EQ(bus.ReadDebugLog().substr(before.size()), expected);
}

TEST_F(OverTheLine, EpromProgrammingIsRefusedWithTheMissingEntryResult) {
  // Family 09: EPROM with a status page; the circuit has no programming voltage.
  const int device = bus.AddDevice(0x09, 0x5150);
  const Rom rom = bus.DeviceRom(device);
  std::vector<short> elements(rom.begin(), rom.end());
  ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 33, 0, &group, 0), VESK_BUS_ENTRY_MISSING);
  unsigned char block[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(LkProgramBlock(s(), b(), block, 4, 64, &group), VESK_BUS_ENTRY_MISSING);
  // Nothing was programmed.
  const auto read = reinterpret_cast<VsimReadMemoryFunction>(bus.DriverEntry("VsimReadMemory"));
  unsigned char memory[68] = {};
  ASSERT_EQ(read(bus.portNumber(), device, VSIM_AREA_DATA, 0, memory, sizeof memory), 68);
  EXPECT_TRUE(std::all_of(memory, memory + sizeof memory, [](unsigned char m) { return m == 0xFF; }));
  EXPECT_EQ(bus.Counters().program_pulses, 0u);
}

// The line has normal speed only: with automatic overdrive an overdrive-capable
// device is still selected, at normal speed, and stays there.
TEST_F(OverTheLine, OverdriveCapableDeviceIsSelectedAtNormalSpeed) {
  const int device = bus.AddDevice(0x0C, 0x222222);
  const Rom rom = bus.DeviceRom(device);
  std::vector<short> elements(rom.begin(), rom.end());
  ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(LkAccess(s(), b()), 1);
    EXPECT_EQ(bus.DeviceSpeed(device), 0);
    EXPECT_EQ(LkVantorCom(s(), 1, 0), 0);
  }
  EXPECT_EQ(bus.Counters().slots_overdrive, 0u);
}

// A block is one run of slot bytes: one write call for the whole block.
TEST_F(OverTheLine, BlockStreamIsOneWriteOfItsSlotBytes) {
  bus.AddDevice(0x0C, 0x77);
  for (short length : {1, 32, 128}) {
    ASSERT_EQ(LkTouchReset(s()), 1);
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0xFF);
    block[0] = 0xCC;  // skip ROM; the rest reads nothing but ones on an idle bus
    const VserCounters before = LineCounters();
    ASSERT_EQ(LkBlockStream(s(), block.data(), length), length);
    const VserCounters after = LineCounters();
    EXPECT_EQ(after.slots - before.slots, 8u * length);
    EXPECT_EQ(after.runs - before.runs, 1u);
    EXPECT_EQ(after.write_calls - before.write_calls, 1u) << length << " bytes";
    EXPECT_GE(after.read_calls - before.read_calls, 1u);
    EXPECT_EQ(after.rate_changes - before.rate_changes, 1u);  // from the reset's rate to the slot rate
  }
}

TEST_F(OverTheLine, EachResetAndSlotRunSwitchesTheRateOnlyWhenItChanges) {
  bus.AddDevice(0x10, 0x88);
  ASSERT_EQ(LkTouchReset(s()), 1);
  const VserCounters before = LineCounters();
  ASSERT_EQ(LkTouchReset(s()), 1);
  ASSERT_EQ(LkTouchReset(s()), 1);               // no switch between two resets
  ASSERT_EQ(LkTouchByte(s(), 0xCC), 0xCC);       // to the slot rate
  ASSERT_EQ(LkTouchByte(s(), 0x44), 0x44);
  ASSERT_EQ(LkTouchReset(s()), 1);               // back to the reset rate
  const VserCounters after = LineCounters();
  EXPECT_EQ(after.resets - before.resets, 3u);
  EXPECT_EQ(after.slots - before.slots, 16u);
  EXPECT_EQ(after.rate_changes - before.rate_changes, 2u);
}

}  // namespace
