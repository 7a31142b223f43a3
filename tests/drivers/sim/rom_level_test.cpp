// ROM level of the simulated devices: presence, search with the wired-AND of
// several devices, alarm search, match, read ROM, skip and the speed rules.
#include <algorithm>

#include "sim_master.h"

namespace vsim::test {
namespace {

constexpr int kPort = 1;

// Takes a copy and sorts it, because a search finds devices in the order of their ROM bits and not
// in the order they were added.
std::vector<RomNumber> Sorted(std::vector<RomNumber> roms) {
  std::sort(roms.begin(), roms.end());
  return roms;
}

TEST(RomLevel, PresenceFollowsTheAttachedDevices) {
  SimMaster bus(kPort);
  EXPECT_EQ(bus.Reset(), 0) << "an empty bus shows no presence";
  const int device = bus.Add(0x01, 5);
  EXPECT_EQ(bus.Reset(), 1);
  // Detaching keeps the device and its index, so the same index attaches it again below.
  ASSERT_EQ(control::VsimAttachDevice(kPort, device, 0), VSIM_OK);
  EXPECT_EQ(bus.Reset(), 0) << "a detached device does not answer";
  ASSERT_EQ(control::VsimAttachDevice(kPort, device, 1), VSIM_OK);
  EXPECT_EQ(bus.Reset(), 1);
}

// Devices whose ROM numbers differ in the family code, in one bit of the serial and
// only in the CRC byte region show that every discrepancy is resolved.
TEST(RomLevel, SearchFindsEveryDeviceThroughTheWiredAnd) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint64_t>> devices;
  };
  // In the third case the serials 0, 1 and 2^47 part at two places: the first serial bit splits
  // off serial 1, and the last one separates the other two. The search therefore has to come back
  // to an early discrepancy as well as a late one.
  const Case cases[] = {
      {"one device", {{0x0C, 0x123456}}},
      {"families differ", {{0x01, 7}, {0x0C, 7}, {0x10, 7}}},
      {"serials differ in one bit", {{0x23, 0x800000000000}, {0x23, 0x000000000000}, {0x23, 0x000000000001}}},
      {"five mixed", {{0x09, 1}, {0x0B, 2}, {0x0F, 3}, {0x12, 4}, {0x13, 0xFFFFFFFFFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty bus to start from: a device left over from the case before would be
    // found too and upset the count.
    SimMaster bus(kPort);
    std::vector<RomNumber> expected;
    for (auto [family, serial] : c.devices) {
      const int index = bus.Add(family, serial);
      ASSERT_GE(index, 0);
      expected.push_back(bus.RomOf(index));
    }
    const auto found = bus.SearchAll(0xF0);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_EQ(Sorted(found), Sorted(expected));
    for (const RomNumber& rom : found) EXPECT_TRUE(RomCrcValid(rom));
  }
}

TEST(RomLevel, FirstSearchSlotsAreTheWiredAndOfBitAndComplement) {
  struct Case {
    std::uint8_t familyA, familyB;
    int a, b;  // the two read slots of bit position 1
  };
  // Family bit 0: 0x01 has 1, 0x0C has 0.
  const Case cases[] = {{0x01, 0x01, 1, 0}, {0x0C, 0x0C, 0, 1}, {0x01, 0x0C, 0, 0}};
  for (const Case& c : cases) {
    SimMaster bus(kPort);
    bus.Add(c.familyA, 1);
    bus.Add(c.familyB, 2);
    ASSERT_EQ(bus.Reset(), 1);
    bus.Byte(0xF0);
    // Writing a 1 leaves the line to the devices, and one device sending 0 is enough to make the
    // slot read 0. With families 0x01 and 0x0C the bits 1 and 0 give 0, and their complements 0
    // and 1 give 0 again: two zeros mark a discrepancy.
    EXPECT_EQ(bus.Bit(1), c.a);
    EXPECT_EQ(bus.Bit(1), c.b);
  }
}

TEST(RomLevel, AlarmSearchFindsOnlyDevicesInAlarm) {
  SimMaster bus(kPort);
  bus.Add(0x10, 1);
  const int alarmed = bus.Add(0x10, 2);
  bus.Add(0x0C, 3);
  // No device is in alarm when it is added, so the conditional search (0xEC) comes back with
  // nothing.
  EXPECT_TRUE(bus.SearchAll(0xEC).empty());
  ASSERT_EQ(control::VsimSetAlarm(kPort, alarmed, 1), VSIM_OK);
  EXPECT_EQ(control::VsimGetAlarm(kPort, alarmed), 1);
  const auto found = bus.SearchAll(0xEC);
  ASSERT_EQ(found.size(), 1u);
  // The first device has the same family, so this shows that the alarm state decides and not the
  // family code.
  EXPECT_EQ(found[0], bus.RomOf(alarmed));
  EXPECT_EQ(bus.SearchAll(0xF0).size(), 3u) << "the normal search still finds all";
}

TEST(RomLevel, ReadRomGivesTheSingleDevicesNumber) {
  SimMaster bus(kPort);
  const int device = bus.Add(0x0B, 0xABCDEF);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x33);
  // Read ROM has no addressing, so the eight bytes are a true ROM number only while a single
  // device answers.
  const Bytes rom = bus.Read(8);
  const RomNumber expected = bus.RomOf(device);
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), expected.begin()));
}

TEST(RomLevel, ReadRomOfTwoDevicesIsTheirWiredAnd) {
  SimMaster bus(kPort);
  const RomNumber a = bus.RomOf(bus.Add(0x0B, 0x0F0F));
  const RomNumber b = bus.RomOf(bus.Add(0x0C, 0xF0F0));
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x33);
  const Bytes rom = bus.Read(8);
  // Both devices send at once and a 0 wins in each slot. Byte 0 is 0x0B & 0x0C = 0x08, and byte 1
  // is 0x0F & 0xF0 = 0x00, so the result is the number of neither device.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rom[i], a[i] & b[i]) << "byte " << i;
}

TEST(RomLevel, MatchSelectsOnlyTheNamedDevice) {
  SimMaster bus(kPort);
  const RomNumber a = bus.RomOf(bus.Add(0x0C, 1));
  bus.RomOf(bus.Add(0x0C, 2));
  EXPECT_TRUE(bus.Select(a)) << "the master's bytes come back undisturbed";
  // After the match no device is in a search: a second command byte is only echoed.
  EXPECT_EQ(bus.Byte(0x00), 0x00);
}

// One ROM command and the device speed expected right after it, 0 for normal and 1 for overdrive.
// sendRom is set for the match commands, which are complete only after eight ROM bytes.
struct SpeedCase {
  const char* name;
  std::uint8_t command;
  std::uint8_t family;  // 0x0C can go to overdrive, 0x10 cannot
  bool sendRom;
  int speedAfter;
};

class OverdriveCommands : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(OverdriveCommands, SetTheDeviceSpeed) {
  const SpeedCase& c = GetParam();
  SimMaster bus(kPort);
  const int device = bus.Add(c.family, 0x42);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(c.command);
  if (c.sendRom) {
    // The command byte of an overdrive match goes out at normal speed and the ROM number after it
    // at overdrive, so the master has to switch between the two. A device that cannot follow stays
    // at speed 0.
    bus.SetOverdrive(true);
    const auto rom = bus.RomOf(device);
    bus.Exchange(Bytes(rom.begin(), rom.end()));
  }
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, device), c.speedAfter);
  // After a match the master is still at overdrive, and its reset would not be a normal-speed one.
  // In the skip cases this changes nothing.
  bus.SetOverdrive(false);
  ASSERT_EQ(bus.Reset(), 1);
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, device), 0) << "a normal-speed reset brings it back";
}

// The last function names each test after its case. GoogleTest requires such names to be unique
// and to hold no spaces or punctuation. NormalSkip is the counter-check: a capable device stays at
// normal speed without an overdrive command.
INSTANTIATE_TEST_SUITE_P(RomLevel, OverdriveCommands,
                         ::testing::Values(SpeedCase{"OverdriveSkip", 0x3C, 0x0C, false, 1},
                                           SpeedCase{"OverdriveMatch", 0x69, 0x0C, true, 1},
                                           SpeedCase{"OverdriveSkipNotCapable", 0x3C, 0x10, false, 0},
                                           SpeedCase{"OverdriveMatchNotCapable", 0x69, 0x10, true, 0},
                                           SpeedCase{"NormalSkip", 0xCC, 0x0C, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RomLevel, OverdriveMatchOfAnotherDeviceLeavesTheSpeedNormal) {
  SimMaster bus(kPort);
  const RomNumber target = bus.RomOf(bus.Add(0x0C, 1));
  const int other = bus.Add(0x0C, 2);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x69);
  bus.SetOverdrive(true);
  bus.Exchange(Bytes(target.begin(), target.end()));
  // Index 0 is the target, the first device added to the bus.
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, 0), 1);
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, other), 0);
  // At overdrive speed only the matched device answers a reset and read ROM.
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x33);
  const Bytes rom = bus.Read(8);
  // The whole ROM number must match. Had the other device answered as well, byte 1 would read 1 &
  // 2 = 0 and not 1.
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), target.begin()));
}

TEST(RomLevel, DevicesIgnoreSlotsAndResetsOfTheOtherSpeed) {
  SimMaster bus(kPort);
  const int fast = bus.Add(0x0C, 1);
  const int slow = bus.Add(0x10, 2);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x3C);  // only the 0x0C device goes to overdrive
  ASSERT_EQ(control::VsimGetDeviceSpeed(kPort, fast), 1);
  bus.SetOverdrive(true);
  // The search sends its own resets at the master's present speed, so the 0x10 device never joins
  // in.
  const auto atOverdrive = bus.SearchAll();
  ASSERT_EQ(atOverdrive.size(), 1u) << "the normal-speed device ignores overdrive resets and slots";
  EXPECT_EQ(atOverdrive[0], bus.RomOf(fast));
  bus.SetOverdrive(false);
  // Switching the master's speed sends nothing on the bus, so the device cannot have noticed it
  // yet.
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, fast), 1) << "no reset yet: still at overdrive";
  const auto atNormal = bus.SearchAll();
  EXPECT_EQ(Sorted(atNormal), Sorted({bus.RomOf(fast), bus.RomOf(slow)}));
  // The reset at the start of the normal-speed search brought the device back, which is also why
  // that search found both.
  EXPECT_EQ(control::VsimGetDeviceSpeed(kPort, fast), 0);
}

// A device of family 0x0C is able to run at overdrive, but until an overdrive command has switched
// it, it ignores an overdrive reset like any normal-speed device.
TEST(RomLevel, OverdriveResetWithOnlyNormalDevicesShowsNoPresence) {
  SimMaster bus(kPort);
  bus.Add(0x0C, 1);
  bus.SetOverdrive(true);
  EXPECT_EQ(bus.Reset(), 0);
  bus.SetOverdrive(false);
  EXPECT_EQ(bus.Reset(), 1);
}

TEST(RomLevel, UnknownFamilyWithBadCrcIsAllowedOnlyWhenAsked) {
  SimMaster bus(kPort);
  RomNumber rom = MakeRom(0x7E, 99);
  // Flips one bit of the CRC byte only, so the family and serial stay as made and the check alone
  // fails.
  rom[7] ^= 0x01;
  EXPECT_EQ(control::VsimAddDeviceRom(kPort, rom.data(), 0), VSIM_ERROR_ARGUMENT);
  EXPECT_NE(LastErrorText().find("bad CRC-8"), std::string::npos);
  EXPECT_EQ(control::VsimAddDeviceRom(kPort, rom.data(), VSIM_ADD_ALLOW_BAD_CRC), VSIM_ERROR_ARGUMENT)
      << "the family is unknown as well";
  // Each flag lifts one check, so both are needed here. The result 0 is the index of the new
  // device: the two refused calls added nothing.
  ASSERT_EQ(control::VsimAddDeviceRom(kPort, rom.data(), VSIM_ADD_ALLOW_BAD_CRC | VSIM_ADD_ALLOW_UNKNOWN_FAMILY), 0);
  const auto found = bus.SearchAll();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], rom) << "the device answers with the ROM number it was given";
}

TEST(RomLevel, AFamilyCodeWithBit7UsesTheModelOfItsLowBits) {
  SimMaster bus(kPort);
  // 0x89 is 0x80 + 0x09, so the device gets the memory of family 0x09: 4 * 32 = 128 data bytes and
  // 8 status bytes.
  ASSERT_EQ(bus.Add(0x89, 1), 0);
  EXPECT_EQ(control::VsimMemorySize(kPort, 0, VSIM_AREA_DATA), 4 * 32);
  EXPECT_EQ(control::VsimMemorySize(kPort, 0, VSIM_AREA_STATUS), 8);
}

TEST(RomLevel, SerialFillsBytesOneToSixLowFirst) {
  const RomNumber rom = MakeRom(0x0C, 0x0000060504030201ull);
  // The serial's lowest byte, 0x01, lands in byte 1 right after the family code, and its highest,
  // 0x06, in byte 6. The CRC-8 fills byte 7.
  EXPECT_EQ(rom, (RomNumber{0x0C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, RomCrc(rom)}));
  EXPECT_TRUE(RomCrcValid(rom));
  // A ROM number whose CRC-8 is known: bytes 02 1C B8 01 00 00 00 give A2.
  EXPECT_EQ(RomCrc(RomNumber{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0x00}), 0xA2);
}

}  // namespace
}  // namespace vsim::test
