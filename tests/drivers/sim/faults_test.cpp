// Bus faults: reset results, flipped slots (at an index and at a seeded rate),
// power loss after a number of slots or program pulses and devices that drop off the
// bus.
#include "memory_exchange.h"
#include "sim_master.h"

namespace vsim::test {
namespace {

constexpr int kPort = 4;

TEST(Faults, ResetResultsForTheNextResets) {
  struct Case {
    int kind;
    int count;
    std::vector<short> results;
  };
  const Case cases[] = {
      {VSIM_FAULT_NO_PRESENCE, 2, {0, 0, 1}},
      {VSIM_FAULT_RESET_AGAIN, 3, {3, 3, 3, 1}},
      {VSIM_FAULT_PORT_SHORTED, 1, {4, 1}},
      {VSIM_FAULT_PORT_SHORTED, 0, {4, 4, 4, 4}},  // 0: until cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SimMaster bus(kPort);
    bus.Add(0x01, 1);
    bus.Fault(c.kind, -1, c.count);
    for (short expected : c.results) EXPECT_EQ(bus.Reset(), expected);
    ASSERT_EQ(control::VsimClearFaults(kPort), VSIM_OK);
    EXPECT_EQ(bus.Reset(), 1);
  }
}

TEST(Faults, AFaultedResetDoesNotReachTheDevices) {
  SimMaster bus(kPort);
  bus.Add(0x0C, 1);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x3C);  // the device is now at overdrive
  bus.Fault(VSIM_FAULT_PORT_SHORTED, -1, 1);
  EXPECT_EQ(bus.Reset(), 4);
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, 0), 1);
}

TEST(Faults, FlippedSlotAtAnIndex) {
  struct Case {
    int slot;
    std::uint8_t first, second;
  };
  const Case cases[] = {{0, 0xFE, 0xFF}, {3, 0xF7, 0xFF}, {7, 0x7F, 0xFF}, {8, 0xFF, 0xFE}, {15, 0xFF, 0x7F}};
  for (const Case& c : cases) {
    SimMaster bus(kPort);
    bus.Fault(VSIM_FAULT_FLIP_SLOT, -1, 0, c.slot);
    EXPECT_EQ(bus.Byte(0xFF), c.first) << "slot " << c.slot;
    EXPECT_EQ(bus.Byte(0xFF), c.second) << "slot " << c.slot;
    EXPECT_EQ(bus.Byte(0xFF), 0xFF) << "the fault strikes once";
  }
}

TEST(Faults, FlipRateIsRepeatableForASeed) {
  auto run = [](std::uint32_t seed) {
    SimMaster bus(kPort);
    bus.Fault(VSIM_FAULT_FLIP_RATE, -1, 0, 50'000, seed);
    return bus.Read(200);
  };
  const Bytes a = run(7);
  const Bytes b = run(7);
  const Bytes c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  int flipped = 0;
  for (std::uint8_t byte : a) {
    for (int bit = 0; bit < 8; ++bit) flipped += ((byte >> bit) & 1) == 0;
  }
  // 1600 slots at 5 %: about 80 flips.
  EXPECT_GT(flipped, 40);
  EXPECT_LT(flipped, 140);
}

TEST(Faults, PowerLossAfterSlotsSilencesTheBusUntilCleared) {
  SimMaster bus(kPort);
  bus.Add(0x0B, 1);
  bus.Fault(VSIM_FAULT_POWER_LOSS, -1, 0, 16);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x33);
  const Bytes firstByte = bus.Read(1);
  EXPECT_EQ(firstByte[0], 0x0B) << "slots 8..15 still powered";
  EXPECT_EQ(bus.Read(1)[0], 0xFF) << "power is gone: nobody drives";
  EXPECT_EQ(bus.Reset(), 0);
  ASSERT_EQ(control::VsimClearFaults(kPort), VSIM_OK);
  EXPECT_EQ(bus.Reset(), 1);
}

// Power placed by pulses: the first pulses program, power goes just before the next
// one, and nothing answers until the faults are cleared.
TEST(Faults, PowerLossBeforeAPulseKeepsTheEarlierPulses) {
  struct Case {
    int pulsesThatProgram;
    std::uint8_t first, second;
  };
  const Case cases[] = {{0, 0xFF, 0xFF}, {1, 0x12, 0xFF}, {2, 0x12, 0x34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulsesThatProgram);
    MemoryBus bus(kPort, 0x0B);
    bus.Fault(VSIM_FAULT_POWER_LOSS_PULSES, -1, 0, c.pulsesThatProgram);
    // Program data bytes 0x40 and 0x41: command, address and byte, CRC, pulse, read-back;
    // then the continuing byte, its CRC, pulse and read-back.
    bus.Selected({0x0F, 0x40, 0x00, 0x12, 0xFF, 0xFF});
    bus.Pulse();
    bus.Read(1);
    bus.Exchange({0x34, 0xFF, 0xFF});
    bus.Pulse();
    bus.Read(1);
    const Bytes memory = bus.Memory();
    EXPECT_EQ(memory[0x40], c.first);
    EXPECT_EQ(memory[0x41], c.second);
    EXPECT_EQ(bus.Reset(), c.pulsesThatProgram >= 2 ? 1 : 0);
    ASSERT_EQ(control::VsimClearFaults(kPort), VSIM_OK);
    EXPECT_EQ(bus.Reset(), 1);
  }
}

TEST(Faults, DeviceDropsOffAfterResets) {
  SimMaster bus(kPort);
  bus.Add(0x01, 1);
  const int dropping = bus.Add(0x01, 2);
  bus.Fault(VSIM_FAULT_DROP_AFTER_RESETS, dropping, 0, 2);
  EXPECT_EQ(bus.Reset(), 1);
  EXPECT_EQ(bus.Reset(), 1);
  const auto found = bus.SearchAll();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], bus.RomOf(0));
  EXPECT_EQ(control::VsimRemoveDevice(kPort, 0), VSIM_OK);
  EXPECT_EQ(bus.Reset(), 0) << "only the dropped device is left";
}

TEST(Faults, InvalidFaultsAreRefused) {
  SimMaster bus(kPort);
  VsimFault fault{};
  fault.kind = 99;
  EXPECT_EQ(control::VsimSetFault(kPort, &fault), VSIM_ERROR_ARGUMENT);
  fault.kind = VSIM_FAULT_SLOW_PROGRAM;
  fault.device = 0;
  fault.value = 2;
  EXPECT_EQ(control::VsimSetFault(kPort, &fault), VSIM_ERROR_DEVICE) << "no device 0";
  EXPECT_EQ(control::VsimSetFault(kPort, nullptr), VSIM_ERROR_ARGUMENT);
  EXPECT_EQ(control::VsimSetFault(16, &fault), VSIM_ERROR_PORT);
}

}  // namespace
}  // namespace vsim::test
