// The device check on a session of the scripted test driver.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "support/scripted_bus.h"

namespace vesk {
namespace {

using testing::MakeRom;
using testing::Rom;
using testing::ScriptedBus;

// Checks DeviceCheck on a scripted session for its result code and its side effects: the program
// job flag at the start of the state buffer and the family spec record it fills. The fixture
// starts the bus, then a test makes a device current, plants a job if it needs one and calls the
// check. gtest builds a new fixture for each test, but the rows of one table share a state buffer.
constexpr std::uint8_t kNoMode = 2;

class DeviceCheckTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a bus that did not start.
  void SetUp() override { ASSERT_TRUE(bus.Start()); }

  void SetCurrentDevice(const Rom& rom) {
    std::array<short, VESK_ROM_BUFFER_ELEMENTS> elements{};
    for (std::size_t i = 0; i < rom.size(); ++i) elements[i] = rom[i];
    ASSERT_EQ(LkRom(bus.session(), bus.stateBuffer(), elements.data()), 1);
  }
  // An open program job for `jobDevice`, as LkCreateProgramJob leaves it.
  void OpenJobFor(const Rom& jobDevice) {
    std::memcpy(GetJobArea(bus.session(), bus.stateBuffer()).jobDevice(), jobDevice.data(), jobDevice.size());
    SetProgramJobFlag(bus.stateBuffer(), 1);
  }
  short Check(std::uint8_t mode) { return DeviceCheck(bus.session(), bus.stateBuffer(), mode, FamilySpec(spec.data())); }
  std::uint8_t JobFlag() { return bus.stateBuffer()[0]; }

  ScriptedBus bus;
  std::array<std::uint8_t, VESK_FAMILY_SPEC_SIZE> spec{};
};

struct JobCase {
  const char* name;
  std::uint8_t deviceFamily;
  std::uint8_t mode;
  bool jobOpen;
  bool jobForThisDevice;
  short result;
  std::uint8_t flagAfter;
};

TEST_F(DeviceCheckTest, ProgramJobRules) {
  // An EPROM write needs an open job for the very same ROM. In the second row the device is made
  // from 0x0B and 0x42, the job from 0x0B and 0x43, so the write gives -21 and the flag drops to
  // 0; an EPROM read with a foreign job leaves the flag at 1.
  const JobCase cases[] = {
      {"EPROM write, job of this device", 0x0B, kDeviceCheckWrite, true, true, 1, 1},
      {"EPROM write, job of another device", 0x0B, kDeviceCheckWrite, true, false, -21, 0},
      {"EPROM write, no job", 0x09, kDeviceCheckWrite, false, false, -21, 0},
      {"EPROM read keeps a job of another device", 0x0F, kDeviceCheckRead, true, false, 1, 1},
      {"NVRAM read clears a left-over flag", 0x0C, kDeviceCheckRead, true, false, 1, 0},
      {"NVRAM write clears a left-over flag", 0x0C, kDeviceCheckWrite, true, false, 1, 0},
      {"kind 9 read clears a left-over flag", 0x20, kDeviceCheckRead, true, false, 1, 0},
      {"no memory: refused, flag cleared", 0x01, kDeviceCheckRead, true, false, -2, 0},
      {"other mode: refused, flag cleared", 0x0C, kNoMode, true, false, -2, 0},
      {"other mode on EPROM: refused, flag kept", 0x0B, kNoMode, true, false, -2, 1},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Rom device = MakeRom(c.deviceFamily, 0x42);
    const Rom otherEprom = MakeRom(0x0B, 0x43);
    // Rows that keep the job leave the flag at 1, which would otherwise reach the next row.
    SetProgramJobFlag(bus.stateBuffer(), 0);
    SetCurrentDevice(device);
    // Set after the device: a job of another device would otherwise be
    // abandoned by LkRom itself.
    if (c.jobOpen) OpenJobFor(c.jobForThisDevice ? device : otherEprom);
    EXPECT_EQ(Check(c.mode), c.result);
    EXPECT_EQ(JobFlag(), c.flagAfter);
  }
}

TEST_F(DeviceCheckTest, JobOfADeviceDifferingInTheLastRomByteIsAnotherDevice) {
  const Rom device = MakeRom(0x0B, 0x42);
  Rom other = device;
  // The first seven bytes stay equal, so a comparison that stops short of the eighth would fail
  // this test.
  other[7] ^= 0x01;
  SetCurrentDevice(device);
  OpenJobFor(other);
  EXPECT_EQ(Check(kDeviceCheckWrite), -21);
  EXPECT_EQ(JobFlag(), 0);
}

struct KindCase {
  std::uint8_t family;
  short read;
  short write;
};

TEST_F(DeviceCheckTest, MemoryKindDecidesReadAndWrite) {
  const KindCase cases[] = {
      {0x20, 1, -2},   // kind 9: readable, not writable
      {0x03, -2, -2},  // not in the table
      {0x24, -2, -2},  // named in the table but not present
      {0x05, -2, -2},  // no memory
      {0x06, 1, 1},    // kind 1
      {0x14, 1, 1},    // kind 5
      {0x1A, 1, 1},    // kind 6
      {0x23, 1, 1},    // kind 7
      {0x21, 1, 1},    // kind 8
      {0x18, 1, 1},    // kind 10
      {0x12, 1, -21},  // kind 4 without a job
  };
  for (const KindCase& c : cases) {
    // The cast prints the family as a number, 32 for 0x20, rather than as a character.
    SCOPED_TRACE(int(c.family));
    SetCurrentDevice(MakeRom(c.family, 9));
    EXPECT_EQ(Check(kDeviceCheckRead), c.read);
    EXPECT_EQ(Check(kDeviceCheckWrite), c.write);
  }
}

TEST_F(DeviceCheckTest, FillsTheFamilySpecOfTheCurrentDevice) {
  // 0x8F is 0x0F with the top bit set, and the lookup must still find the row of 0x0F.
  SetCurrentDevice(MakeRom(0x8F, 5));  // row 0x0F
  // No expected value below is made of 0xEE bytes, so a field left unfilled shows up.
  spec.fill(0xEE);
  ASSERT_EQ(Check(kDeviceCheckRead), 1);
  const FamilySpec s(spec.data());
  EXPECT_EQ(s.highestDataPage(), 255);
  EXPECT_EQ(s.memoryKind(), 3);
  EXPECT_EQ(s.bitmapStartPage(), 8);
  EXPECT_EQ(s.highestStatusPage(), 63);
  EXPECT_EQ(s.overdriveCapable(), 1);
}

TEST_F(DeviceCheckTest, PortAndBufferFailures) {
  SetCurrentDevice(MakeRom(0x0C, 5));
  bus.SetPortSetup(0);
  EXPECT_EQ(Check(kDeviceCheckRead), -17);
  bus.SetPortSetup(1);

  EXPECT_EQ(DeviceCheck(bus.session(), nullptr, kDeviceCheckRead, FamilySpec(spec.data())), VESK_NO_SESSION);

  // An invalid session makes the family lookup fail.
  bus.SetValidSession(0);
  EXPECT_EQ(Check(kDeviceCheckRead), -2);
  bus.SetValidSession(1);

  // No record to fill: the family lookup refuses it.
  EXPECT_EQ(DeviceCheck(bus.session(), bus.stateBuffer(), kDeviceCheckRead, FamilySpec()), -2);

  // All 16 port slots belong to other ports.
  std::array<std::uint8_t, VESK_STATE_BUFFER_SIZE_WITH_JOBS> full{};
  // Handles 0x30 to 0x3F take the 16 slots of a separate buffer, leaving none for the session,
  // which must not be among them.
  for (int port = 0; port < 16; ++port) ASSERT_TRUE(GetPortBlock((3 << 4) | port, full.data()));
  EXPECT_EQ(DeviceCheck(bus.session(), full.data(), kDeviceCheckRead, FamilySpec(spec.data())), VESK_NO_SESSION);
}

}  // namespace
}  // namespace vesk
