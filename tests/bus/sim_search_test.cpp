// The library's own search on the simulated bus: whole enumerations, families,
// alarms, faults and the bus cost of a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "bus/crc.h"
#include "dispatch/vesk32.h"
#include "support/simulated_bus.h"

namespace {

using vesk::testing::SimulatedBus;
using Rom = std::array<std::uint8_t, 8>;

// The enumeration order: at the first bit position (least significant bit first)
// where two ROM numbers differ, the one with 0 there comes first.
std::uint64_t OrderKey(const Rom& r) {
  std::uint64_t k = 0;
  for (int bit = 0; bit < 64; ++bit) {
    if ((r[bit / 8] >> (bit % 8)) & 1) k |= std::uint64_t{1} << (63 - bit);
  }
  return k;
}

std::vector<Rom> SearchOrder(std::vector<Rom> roms) {
  std::sort(roms.begin(), roms.end(), [](const Rom& a, const Rom& b) { return OrderKey(a) < OrderKey(b); });
  return roms;
}

class SimSearch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  Rom Current() {
    Rom rom;
    std::copy_n(bus.block().rom(), 8, rom.begin());
    return rom;
  }
  // Adds devices of a few families with serials from a fixed sequence.
  std::vector<Rom> AddDevices(int count) {
    static const int kFamilies[] = {0x01, 0x10, 0x0C, 0x23, 0x04, 0x1D};
    std::vector<Rom> roms;
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < count; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const int device = bus.AddDevice(kFamilies[i % 6], x & 0xFFFF'FFFF'FFFFull);
      roms.push_back(bus.DeviceRom(device));
    }
    return roms;
  }
  // One round: LkFirst, then LkNext until it answers 0.
  std::vector<Rom> Round() {
    std::vector<Rom> found;
    for (short r = LkFirst(s(), b()); r == 1; r = LkNext(s(), b())) {
      found.push_back(Current());
      if (found.size() > 5000) break;
    }
    return found;
  }
  SimulatedBus bus;
};

class SimEnumeration : public SimSearch, public ::testing::WithParamInterface<int> {};

TEST_P(SimEnumeration, EveryDeviceOncePerRoundInSearchOrder) {
  const auto roms = AddDevices(GetParam());
  const auto expected = SearchOrder(roms);
  EXPECT_EQ(Round(), expected);
  // After the 0 that ended the round, the enumeration starts over.
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(Current(), expected.front());
  if (expected.size() > 1) {
    ASSERT_EQ(LkNext(s(), b()), 1);
    EXPECT_EQ(Current(), expected[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(BusSizes, SimEnumeration, ::testing::Values(1, 2, 3, 64, 1000));

TEST_F(SimSearch, FamilySetupFindsTheFamilyAndSkipGoesPastIt) {
  const auto roms = AddDevices(12);  // two devices of each of six families
  ASSERT_EQ(LkFamilySearchSetup(s(), b(), 0x23), 1);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(Current()[0], 0x23);
  std::vector<Rom> family;
  do {
    family.push_back(Current());
  } while (LkNext(s(), b()) == 1 && Current()[0] == 0x23);
  EXPECT_EQ(family.size(), 2u);

  // From the first device of family 0x10, skipping the family reaches a device of
  // the family that follows it in search order, not the other 0x10 device.
  ASSERT_EQ(LkFamilySearchSetup(s(), b(), 0x10), 1);
  ASSERT_EQ(LkNext(s(), b()), 1);
  ASSERT_EQ(Current()[0], 0x10);
  ASSERT_EQ(LkSkipFamily(s(), b()), 1);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_NE(Current()[0], 0x10);
  const auto order = SearchOrder(roms);
  const auto lastOf10 = std::find_if(order.rbegin(), order.rend(), [](const Rom& r) { return r[0] == 0x10; });
  const auto next = lastOf10.base();
  ASSERT_NE(next, order.end());
  EXPECT_EQ(Current(), *next);
}

TEST_F(SimSearch, AlarmSearchFindsExactlyTheAlarmedDevices) {
  const auto roms = AddDevices(8);
  std::vector<Rom> alarmed;
  for (int device : {1, 4, 6}) {
    bus.SetAlarm(device, true);
    alarmed.push_back(roms[device]);
  }
  std::vector<Rom> found;
  for (short r = LkFirstAlarm(s(), b()); r == 1 && found.size() < 10; r = LkNextAlarm(s(), b())) {
    found.push_back(Current());
  }
  EXPECT_EQ(found, SearchOrder(alarmed));
}

TEST_F(SimSearch, DeviceDroppingOffBetweenPassesIsNotReported) {
  const auto roms = AddDevices(3);
  const auto order = SearchOrder(roms);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  ASSERT_EQ(Current(), order[0]);
  const int dropped = static_cast<int>(std::find(roms.begin(), roms.end(), order[1]) - roms.begin());
  bus.Attach(dropped, false);
  // The pass after the drop may fail (its branch is gone) and the enumeration then
  // starts over; whatever it yields is a device still on the bus.
  std::set<Rom> seen;
  for (int call = 0; call < 8; ++call) {
    if (LkNext(s(), b()) != 1) continue;
    EXPECT_NE(Current(), order[1]);
    seen.insert(Current());
  }
  EXPECT_EQ(seen, (std::set<Rom>{order[0], order[2]}));
}

// The branch the next pass was to take is gone: that pass follows the device
// left on the path and finds it again, as the last device, instead of failing.
TEST_F(SimSearch, NextPassAfterItsBranchIsGoneFindsTheDeviceLeft) {
  const auto roms = AddDevices(2);
  const auto order = SearchOrder(roms);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  ASSERT_EQ(Current(), order[0]);
  ASSERT_GT(bus.block().lastDiscrepancy(), 0);
  bus.Attach(static_cast<int>(std::find(roms.begin(), roms.end(), order[1]) - roms.begin()), false);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(Current(), order[0]);
  EXPECT_EQ(bus.block().lastDiscrepancy(), 0);
  EXPECT_EQ(bus.block().lastDevice(), 1);
  EXPECT_EQ(LkNext(s(), b()), 0);
}

TEST_F(SimSearch, OnlyDeviceDroppingOffFailsThePass) {
  AddDevices(1);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  bus.Attach(0, false);
  EXPECT_EQ(LkFirst(s(), b()), 0);
  EXPECT_EQ(bus.block().lastDiscrepancy(), 0);
}

class SimFlippedSlot : public SimSearch, public ::testing::WithParamInterface<int> {};

TEST_P(SimFlippedSlot, FailsThePassAndClearsTheState) {
  const auto roms = AddDevices(2);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  VsimFault fault{};
  fault.kind = VSIM_FAULT_FLIP_SLOT;
  fault.count = 1;
  fault.value = GetParam();
  bus.SetFault(fault);
  // The pass that meets the flipped slot either fails or yields a real device.
  const short r = LkNext(s(), b());
  if (r == 0) {
    EXPECT_EQ(bus.block().lastDiscrepancy(), 0);
    EXPECT_EQ(bus.block().lastDevice(), 0);
  } else {
    ASSERT_EQ(r, 1);
    EXPECT_TRUE(std::find(roms.begin(), roms.end(), Current()) != roms.end());
  }
  // Once the fault has struck, a round finds both devices again.
  EXPECT_EQ(Round(), SearchOrder(roms));
}

// Slot 0..7 is the command, then three slots per bit position.
INSTANTIATE_TEST_SUITE_P(Slots, SimFlippedSlot, ::testing::Values(8, 9, 10, 8 + 3 * 20, 8 + 3 * 63 + 1));

TEST_F(SimSearch, FlippedReadSlotOfALoneDeviceFailsThePass) {
  AddDevices(1);
  VsimFault fault{};
  fault.kind = VSIM_FAULT_FLIP_SLOT;
  fault.count = 1;
  fault.value = 8 + 3 * 30;  // the first read slot of position 31
  bus.SetFault(fault);
  EXPECT_EQ(LkFirst(s(), b()), 0);
  EXPECT_EQ(bus.block().lastDiscrepancy(), 0);
  EXPECT_EQ(LkFirst(s(), b()), 1);
}

TEST_F(SimSearch, WrongCrcIsNotFound) {
  Rom rom = {0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00};
  rom[7] = static_cast<std::uint8_t>(vesk::crc::Crc8(rom.data(), 7) ^ 0x01);
  bus.AddDeviceRom(rom, VSIM_ADD_ALLOW_BAD_CRC);
  EXPECT_EQ(LkFirst(s(), b()), 0);
  EXPECT_EQ(bus.block().lastDiscrepancy(), 0);
  EXPECT_EQ(bus.block().lastDevice(), 0);
}

TEST_F(SimSearch, PassCostsOneResetAndTheSlotsOfTheCommandAndSearch) {
  AddDevices(3);
  bus.ResetCounters();
  ASSERT_EQ(LkFirst(s(), b()), 1);
  const auto c = bus.Counters();
  EXPECT_EQ(c.resets_normal, 1u);
  EXPECT_EQ(c.resets_overdrive, 0u);
  EXPECT_EQ(c.slots_normal, 8u + 3u * 64u);
  EXPECT_EQ(c.slots_overdrive, 0u);
  EXPECT_EQ(c.touch_bytes, 1u);
  EXPECT_EQ(c.touch_bits, 3u * 64u);
}

}  // namespace
