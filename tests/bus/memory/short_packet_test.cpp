// A packet read whose reader says nothing follows on the access stops at the
// packet's end where the memory kind allows it: it clocks the length, the data and
// the CRC-16 and leaves the rest of the page, with the same resets as a whole-page
// read. Kinds 3 and 4 close every page with the device's own CRC, so they clock the
// whole frame. A corrupted slot is still refused, and a continuation after a short
// read clocks the rest of the page first, so that the stream comes out whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/memory/memory_script.h"
#include "bus/read_ahead.h"
#include "dispatch/vesk32.h"
#include "support/simulated_bus.h"

namespace {

using vesk::testing::Bytes;
using vesk::testing::PacketImage;
using vesk::testing::SimulatedBus;

constexpr std::uint64_t kPageBytes = 32;

struct KindFamily {
  int kind;
  int family;
};

class ShortPacket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  void Use(int family) {
    device = bus.AddDevice(family, 0x2002);
    ASSERT_GE(device, 0);
    const auto rom = bus.DeviceRom(device);
    std::vector<short> elements(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
  }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  void SetPacket(int page, const Bytes& data) {
    std::vector<unsigned char> raw(32, 0x5A);
    const Bytes image = PacketImage(page, data);
    std::copy(image.begin(), image.end(), raw.begin());
    const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus.DriverEntry("VsimWriteMemory"));
    ASSERT_EQ(write(bus.portNumber(), device, VSIM_AREA_DATA, page * 32, raw.data(), 32), 32);
  }
  // The packet at the page, read with nothing planned to follow (`last`) or
  // without a plan; the bytes, or the failure.
  short Read(int page, bool last, Bytes* data) {
    if (last) vesk::generic::PlanFollowingPages(s(), b(), page, 0, 0);
    std::vector<unsigned char> raw(512, 0);
    const short r = LkReadPacket(s(), b(), static_cast<short>(page), raw.data(), 508);
    vesk::generic::WithdrawPlan(s());
    data->assign(raw.begin(), raw.begin() + std::max<short>(r, 0));
    return r;
  }
  std::uint64_t Resets() {
    const VsimCounters c = bus.Counters();
    return c.resets_normal + c.resets_overdrive;
  }

  SimulatedBus bus;
  int device = -1;
};

struct LengthCase {
  KindFamily kind;
  int length;
};

class ShortPacketLength : public ShortPacket, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ShortPacketLength, ClocksTheLengthTheDataAndTheCrcAlone) {
  const LengthCase c = GetParam();
  Use(c.kind.family);
  Bytes data(static_cast<std::size_t>(c.length));
  for (int i = 0; i < c.length; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13 + 1);
  SetPacket(0, data);

  Bytes read;
  bus.ResetCounters();
  ASSERT_EQ(Read(0, false, &read), c.length);
  const std::uint64_t wholeBytes = bus.Counters().touch_bytes, wholeResets = Resets();
  bus.ResetCounters();
  ASSERT_EQ(Read(0, true, &read), c.length);
  EXPECT_EQ(read, data);
  EXPECT_EQ(Resets(), wholeResets);
  const bool closedByDevice = c.kind.kind == 3 || c.kind.kind == 4;
  const std::uint64_t saved = closedByDevice ? 0 : kPageBytes - (static_cast<std::uint64_t>(c.length) + 3);
  EXPECT_EQ(bus.Counters().touch_bytes, wholeBytes - saved);
}

std::vector<LengthCase> LengthCases() {
  std::vector<LengthCase> cases;
  for (const KindFamily k : {KindFamily{1, 0x04}, KindFamily{2, 0x09}, KindFamily{3, 0x0B}, KindFamily{5, 0x14},
                             KindFamily{6, 0x1A}, KindFamily{7, 0x23}, KindFamily{8, 0x21}, KindFamily{10, 0x18}}) {
    for (const int length : {0, 1, 12, 29}) cases.push_back({k, length});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShortPacketLength, ::testing::ValuesIn(LengthCases()), [](const auto& info) {
  return "Kind" + std::to_string(info.param.kind.kind) + "Length" + std::to_string(info.param.length);
});

// Every slot of a short read flipped in turn, from the selection to the CRC: no
// flip gives a packet other than the one stored, and every flip of the packet's
// own bytes (length, data, CRC) is refused.
TEST_F(ShortPacket, EveryFlippedSlotIsRefused) {
  Use(0x04);
  const Bytes data = {0x10, 0x32, 0x54, 0x76, 0x98};
  SetPacket(0, data);
  constexpr int kPacketSlots = 8 * (1 + 5 + 2);
  constexpr int kFirstPacketSlot = 8 * (9 + 3);  // match ROM and the ROM number, command and address
  for (int slot = 0; slot < kFirstPacketSlot + kPacketSlots; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    VsimFault flip{};
    flip.kind = VSIM_FAULT_FLIP_SLOT;
    flip.count = 1;
    flip.value = slot;
    bus.SetFault(flip);
    Bytes read;
    const short r = Read(0, true, &read);
    bus.ClearFaults();
    if (slot >= kFirstPacketSlot) {
      EXPECT_LT(r, 0);
    } else if (r >= 0) {
      EXPECT_EQ(read, data);
    }
  }
  Bytes read;
  EXPECT_EQ(Read(0, true, &read), 5) << "the device reads well once the faults are gone";
}

TEST_F(ShortPacket, AContinuationClocksTheRestOfThePageFirst) {
  Use(0x04);
  const Bytes first = {1, 2, 3}, second = {4, 5, 6, 7};
  SetPacket(3, first);
  SetPacket(4, second);
  Bytes read;
  bus.ResetCounters();
  ASSERT_EQ(Read(3, true, &read), 3);
  // The reader goes on into the next page all the same.
  bus.block().setSequentialRead(1);
  ASSERT_EQ(Read(4, false, &read), 4);
  bus.block().setSequentialRead(0);
  EXPECT_EQ(read, second);
  EXPECT_EQ(Resets(), 1u);
  // Selection and command, then both pages whole, as a page-by-page read clocks them.
  EXPECT_EQ(bus.Counters().touch_bytes, 12u + 2 * kPageBytes);
}

}  // namespace
