// The library's own selection on the simulated bus: normal speed, overdrive, the
// fall-back after a failed overdrive selection, and the bus cost of a selection.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/vesk32.h"
#include "platform/platform.h"
#include "support/simulated_bus.h"

namespace {

using vesk::testing::SimulatedBus;

class SimSelection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  void MakeCurrent(int device) {
    const auto rom = bus.DeviceRom(device);
    std::vector<short> buffer(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(s(), b(), buffer.data()), 1);
  }
  short PortSpeed() { return LkVantorCom(s(), 1, 0); }
  // One flipped bus slot, `slot` slots from now.
  void FlipSlot(int slot) {
    VsimFault fault{};
    fault.kind = VSIM_FAULT_FLIP_SLOT;
    fault.count = 1;
    fault.value = slot;
    bus.SetFault(fault);
  }
  SimulatedBus bus;
};

TEST_F(SimSelection, NormalSpeedSelectionCostsOneResetAndNineBytes) {
  bus.AddDevice(0x10, 0x111111);
  const int device = bus.AddDevice(0x0C, 0x222222);
  bus.AddDevice(0x23, 0x333333);
  MakeCurrent(device);
  bus.ResetCounters();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  const auto c = bus.Counters();
  EXPECT_EQ(c.resets_normal, 1u);
  EXPECT_EQ(c.touch_bytes, 9u);
  EXPECT_EQ(c.slots_normal, 72u);
  EXPECT_EQ(c.resets_overdrive + c.slots_overdrive, 0u);
  EXPECT_EQ(bus.DeviceSpeed(device), 0);
}

TEST_F(SimSelection, EmptyBusIsNotSelected) {
  // A 0x55 selection only writes, so an absent device shows only as a reset
  // without presence.
  const int device = bus.AddDevice(0x0C, 0x222222);
  MakeCurrent(device);
  bus.Attach(device, false);
  EXPECT_EQ(LkAccess(s(), b()), 0);
}

TEST_F(SimSelection, OverdriveCapableFamilyIsSelectedAtOverdrive) {
  bus.AddDevice(0x10, 0x111111);
  const int device = bus.AddDevice(0x0C, 0x222222);
  MakeCurrent(device);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.DeviceSpeed(device), 1);
  EXPECT_EQ(PortSpeed(), 1);
  EXPECT_GT(bus.Counters().slots_overdrive, 0u);

  // Already at overdrive: the next selection only confirms by reading the ROM.
  bus.ResetCounters();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  const auto c = bus.Counters();
  EXPECT_EQ(c.resets_overdrive, 1u);
  EXPECT_EQ(c.slots_overdrive, 72u);
  EXPECT_EQ(c.resets_normal, 0u);

  // Switching automatic overdrive off brings port and device back to normal.
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 0), 1);
  EXPECT_EQ(PortSpeed(), 0);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.DeviceSpeed(device), 0);
}

TEST_F(SimSelection, FamilyWithoutOverdriveStaysAtNormalSpeed) {
  const int device = bus.AddDevice(0x04, 0x444444);
  MakeCurrent(device);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  bus.ResetCounters();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.DeviceSpeed(device), 0);
  EXPECT_EQ(PortSpeed(), 0);
  EXPECT_EQ(bus.Counters().slots_overdrive, 0u);
}

TEST_F(SimSelection, FailedOverdriveSelectionFallsBackToNormalSpeed) {
  bus.AddDevice(0x10, 0x111111);
  const int device = bus.AddDevice(0x0C, 0x222222);
  MakeCurrent(device);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  // A flipped slot inside the ROM bytes of the overdrive selection (the 0x69
  // command takes slots 0..7): the port is already at overdrive when it fails.
  FlipSlot(20);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(PortSpeed(), 0);
  EXPECT_EQ(bus.DeviceSpeed(device), 0);

  // The failed device is remembered: the next selection is a plain 0x55 one.
  bus.ResetCounters();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  const auto c = bus.Counters();
  EXPECT_EQ(c.resets_normal, 1u);
  EXPECT_EQ(c.touch_bytes, 9u);
  EXPECT_EQ(c.slots_overdrive, 0u);
}

// The record of the failed device is process-wide state of the bus layer that each
// attach starts afresh: after a detach and an attach the device is tried at
// overdrive again.
TEST_F(SimSelection, AttachForgetsTheFailedOverdriveDevice) {
  const int device = bus.AddDevice(0x0C, 0x222222);
  MakeCurrent(device);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  FlipSlot(20);
  ASSERT_EQ(LkAccess(s(), b()), 1);
  ASSERT_EQ(bus.DeviceSpeed(device), 0);

  vesk::OnProcessDetach(false);
  vesk::OnProcessAttach();
  ASSERT_EQ(LkExtendedStartSession(static_cast<short>(bus.portNumber()), 8, nullptr), s());
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.DeviceSpeed(device), 1);
}

TEST_F(SimSelection, UnconfirmedOverdriveSelectionFallsBack) {
  const int device = bus.AddDevice(0x0C, 0x222222);
  MakeCurrent(device);
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  // Slots 0..7 reset-free 0x69, 8..71 ROM at overdrive, then the read-ROM check:
  // its command takes 72..79, the ROM read 80..143.
  FlipSlot(100);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(PortSpeed(), 0);
  EXPECT_EQ(bus.DeviceSpeed(device), 0);
}

TEST_F(SimSelection, StrongAccessAnswersForTheCurrentDevice) {
  bus.AddDevice(0x10, 0x111111);
  const int device = bus.AddDevice(0x10, 0x111112);
  MakeCurrent(device);
  EXPECT_EQ(LkStrongAccess(s(), b()), 1);
  EXPECT_EQ(LkStrongAlarmAccess(s(), b()), 0);
  bus.SetAlarm(device, true);
  EXPECT_EQ(LkStrongAlarmAccess(s(), b()), 1);
  bus.Attach(device, false);
  EXPECT_EQ(LkStrongAccess(s(), b()), 0);
}

}  // namespace
