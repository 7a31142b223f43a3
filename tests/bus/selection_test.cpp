// The library's own ROM, selection and automatic-overdrive routines on the
// scripted driver (its own LkBlockStream left out, so the library's runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"

namespace {

using vesk::testing::DriverCall;
using vesk::testing::MakeRom;
using vesk::testing::Rom;
using vesk::testing::ScriptedBus;
using vesk::testing::ScriptedVariant;

std::vector<short> RomBuffer(const Rom& rom) { return std::vector<short>(rom.begin(), rom.end()); }

// A whole selection on the wire is nine bytes, the command and then the eight ROM bytes in stored
// order. Tests compare it with everything sent, so one stray byte before or after the selection
// fails them.
std::vector<int> Selection(std::uint8_t command, const Rom& rom) {
  std::vector<int> bytes = {command};
  bytes.insert(bytes.end(), rom.begin(), rom.end());
  return bytes;
}

// The first byte sent after each reset: the ROM commands of the calls logged.
std::vector<int> Commands(ScriptedBus& bus) {
  std::vector<int> commands;
  bool afterReset = false;
  // A reset followed by another reset adds nothing, because the flag is simply set again: three
  // resets and then 0x69 give the single entry 0x69. The bytes after a command are skipped until
  // the next reset.
  for (const auto& c : bus.Calls()) {
    if (c.name == "LkTouchReset") afterReset = true;
    if (afterReset && (c.name == "LkTouchByte" || c.name == "LkBlockStream")) {
      commands.push_back(static_cast<int>(c.args[c.name == "LkTouchByte" ? 1 : 2]));
      afterReset = false;
    }
  }
  return commands;
}

// The middle argument tells a speed set (0) from a speed read (1), so the reads the library makes
// before switching do not match.
bool IsSpeedSet(const DriverCall& c, int speed) {
  return c.name == "LkVantorCom" && c.args.size() == 3 && c.args[1] == 0 && c.args[2] == speed;
}

class Selection_ : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Start(ScriptedVariant::NoBlockStream)); }
  // Kept apart from SetUp so that a derived fixture can start a different driver variant in its
  // own SetUp.
  bool Start(ScriptedVariant variant) {
    ScriptedBus::Options options;
    options.variant = variant;
    return bus.Start(options);
  }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  // Goes through LkRom instead of writing the block, so the side effects of a device change happen
  // too, among them leaving overdrive when the automatic mode is on. The family code must not be
  // 0, or LkRom reads instead of setting. The log is cleared last, so later counts and bytes
  // belong to the routine under test alone.
  void MakeCurrent(const Rom& rom) {
    auto buffer = RomBuffer(rom);
    ASSERT_EQ(LkRom(s(), b(), buffer.data()), 1);
    bus.ClearLog();
  }
  // Reads the state block directly, so that a check of what LkRom stored does not rely on LkRom to
  // read it back.
  Rom Stored() {
    Rom rom;
    std::copy_n(bus.block().rom(), 8, rom.begin());
    return rom;
  }
  ScriptedBus bus;
};

using RomTest = Selection_;

// A leading 0 in the buffer asks for a read. The family code has its top bit set, so a
// sign-extending copy would show: 0x8C has to arrive as 140, not as -116.
TEST_F(RomTest, ReadGivesTheStoredNumberZeroExtended) {
  const Rom rom = MakeRom(0x8C, 0xFFEE'DDCC'BBAAull);
  std::copy(rom.begin(), rom.end(), bus.block().rom());
  // Any nonzero position would do: a set clears it to 0, so the 5 still there afterwards shows
  // that the call was taken as a read.
  bus.block().setListingPosition(5);
  std::vector<short> buffer(8, 0);
  EXPECT_EQ(LkRom(s(), b(), buffer.data()), 1);
  EXPECT_EQ(buffer, RomBuffer(rom));
  EXPECT_EQ(bus.block().listingPosition(), 5);  // a read changes nothing
}

TEST_F(RomTest, SetStoresLowBytesAndClearsTheListingPosition) {
  bus.block().setListingPosition(5);
  // The nonzero first element makes this a set. Out-of-range values are cut to their low byte and
  // not refused: 0x1FF and -1 both end up as 0xFF, and the call still answers 1.
  std::vector<short> buffer = {0x10, 0x1FF, -1, 0x03, 0x04, 0x05, 0x06, 0x07};
  EXPECT_EQ(LkRom(s(), b(), buffer.data()), 1);
  EXPECT_EQ(Stored(), (Rom{0x10, 0xFF, 0xFF, 0x03, 0x04, 0x05, 0x06, 0x07}));
  EXPECT_EQ(bus.block().listingPosition(), 0);
}

TEST_F(RomTest, FamilyCodeZeroCannotBeSet) {
  const Rom rom = MakeRom(0x0C, 0x42);
  MakeCurrent(rom);
  // The leading 0 turns the call into a read, so the nines are not stored and the result is still
  // 1. A caller cannot learn from the result that nothing was set.
  std::vector<short> buffer = {0, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(LkRom(s(), b(), buffer.data()), 1);
  EXPECT_EQ(Stored(), rom);
}

struct JobCase {
  const char* name;
  Rom newDevice;
  int flagAfter;
};

class RomProgramJob : public Selection_, public ::testing::WithParamInterface<JobCase> {};

TEST_P(RomProgramJob, OnlyAnotherDeviceAbandonsTheJob) {
  const Rom jobDevice = MakeRom(0x0B, 0x1234);
  ASSERT_TRUE(bus.block());  // the first call initialises the buffer, clearing byte 0
  vesk::SetProgramJobFlag(b(), 1);
  std::copy(jobDevice.begin(), jobDevice.end(), vesk::GetJobArea(s(), b()).jobDevice());
  auto buffer = RomBuffer(GetParam().newDevice);
  EXPECT_EQ(LkRom(s(), b(), buffer.data()), 1);
  EXPECT_EQ(b()[vesk::layout::kProgramJobFlag], GetParam().flagAfter);
}

// A comparison of the family alone would keep the flag in the OtherSerial case, and one of the
// serial alone would keep it in the OtherFamily case, so both parts have to count.
INSTANTIATE_TEST_SUITE_P(Devices, RomProgramJob,
                         ::testing::Values(JobCase{"SameDevice", MakeRom(0x0B, 0x1234), 1},
                                           JobCase{"OtherSerial", MakeRom(0x0B, 0x1235), 0},
                                           JobCase{"OtherFamily", MakeRom(0x0F, 0x1234), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RomTest, NullRomBufferIsANoBufferResult) {
  EXPECT_EQ(LkRom(s(), b(), nullptr), VESK_NO_SESSION);
  short buffer[8] = {0x10};
  // A null state buffer, a null ROM buffer and an invalid session share one result, so a caller
  // cannot tell them apart.
  EXPECT_EQ(LkRom(s(), nullptr, buffer), VESK_NO_SESSION);
}

// LkRom makes the common entry checks: a session the driver calls invalid gets -200
// and neither the caller's buffer nor the current device changes.
TEST_F(RomTest, InvalidSessionLeavesBufferAndDeviceAlone) {
  const Rom current = MakeRom(0x0C, 0x4242);
  MakeCurrent(current);
  bus.SetValidSession(0);
  const Rom other = MakeRom(0x0F, 0x77);
  // The zero buffer asks for a read and the other one for a set, so both directions of LkRom have
  // to stop at the session check before they copy anything.
  for (auto buffer : {std::vector<short>(8, 0), RomBuffer(other)}) {
    const std::vector<short> before = buffer;
    EXPECT_EQ(LkRom(s(), b(), buffer.data()), VESK_NO_SESSION);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(Stored(), current);
  }
}

// Restoring a search position is a change of the current device: with automatic
// overdrive the port goes back to normal speed, as LkRom setting one does, and the
// read stream of the device left ends.
TEST_F(RomTest, RestoringASearchPositionLeavesOverdriveAndEndsTheReadStream) {
  unsigned char record[VESK_SEARCH_STATE_SIZE] = {};
  const Rom restored = MakeRom(0x0C, 0x99);
  // The device number takes the first eight bytes of the record; the rest stays zero.
  std::copy(restored.begin(), restored.end(), record);
  // Speed and last read page are set anew in each round, because a restore changes them. The
  // stream ends in both rounds, while the speed drops only in the one with the automatic mode on.
  for (std::uint8_t automatic : {0, 1}) {
    bus.block().setAutoOverdrive(automatic);
    bus.block().setLastReadPage(3);
    bus.SetSpeed(1);
    EXPECT_EQ(LkSearchState(s(), b(), 0, record), 1);
    EXPECT_EQ(Stored(), restored);
    EXPECT_EQ(bus.Speed(), automatic != 0 ? 0 : 1) << "automatic overdrive " << int{automatic};
    EXPECT_EQ(bus.block().lastReadPage(), 0xFF);
  }
}

TEST_F(RomTest, SettingWithAutomaticOverdriveLeavesOverdrive) {
  bus.block().setAutoOverdrive(1);
  bus.SetSpeed(1);
  MakeCurrent(MakeRom(0x0C, 1));
  EXPECT_EQ(bus.Speed(), 0);
}

// ---- LkAccess -------------------------------------------------------------------

struct NormalCase {
  const char* name;
  std::uint8_t family;
  int autoOverdrive;
};

class AccessAtNormalSpeed : public Selection_, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(AccessAtNormalSpeed, SendsOnlyTheMatchSelection) {
  const Rom rom = MakeRom(GetParam().family, 0x0A0B0C);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(static_cast<std::uint8_t>(GetParam().autoOverdrive));
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.BytesSent(), Selection(0x55, rom));
  EXPECT_EQ(bus.Count("LkTouchReset"), 1);
  const auto calls = bus.Calls();
  // The final speed alone would not reveal a short switch to overdrive and back, so the whole log
  // is searched for one.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& c) { return IsSpeedSet(c, 1); }));
}

// An overdrive attempt needs both the automatic mode and a capable family. Each case takes one of
// these away: 0x0C is capable but the mode is off, while 0x04 and 0x03 have the mode on.
INSTANTIATE_TEST_SUITE_P(Cases, AccessAtNormalSpeed,
                         ::testing::Values(NormalCase{"AutomaticOverdriveOff", 0x0C, 0},
                                           NormalCase{"FamilyNotOverdriveCapable", 0x04, 1},
                                           NormalCase{"FamilyNotInTheTable", 0x03, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection_, AccessFailsOnAWrongEcho) {
  const Rom rom = MakeRom(0x0C, 7);
  MakeCurrent(rom);
  // Command and family code echo correctly and the next byte differs in one bit. LkAccess compares
  // what comes back with what it sent, so this is enough for a 0.
  bus.QueueBytes({0x55, rom[0], static_cast<short>(rom[1] ^ 1)});
  EXPECT_EQ(LkAccess(s(), b()), 0);
}

TEST_F(Selection_, AccessFailsWithoutPresence) {
  MakeCurrent(MakeRom(0x0C, 7));
  bus.QueueResets({0});
  EXPECT_EQ(LkAccess(s(), b()), 0);
}

TEST_F(Selection_, OverdriveSelectionConfirmedByReadRom) {
  const Rom rom = MakeRom(0x0C, 0x5150);
  // The device has to be on the scripted bus to answer the read-ROM check with its number; without
  // it the slots read 0xFF and the selection falls back, as in the next test.
  bus.AddDevice(rom);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(1);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.Speed(), 1);
  // 0x69 and the ROM number, then the read-ROM check: 0x33 and 8 read slots.
  std::vector<int> expected(rom.begin(), rom.end());
  expected.insert(expected.begin(), 0x69);
  expected.push_back(0x33);
  // A read slot goes out as 0xFF, which leaves the line to the device. The whole exchange is 18
  // bytes: 1 + 8 for the selection and 1 + 8 for the check.
  expected.resize(expected.size() + 8, 0xFF);
  EXPECT_EQ(bus.BytesSent(), expected);
}

TEST_F(Selection_, FailedOverdriveFallsBackAndIsRemembered) {
  // The echoing driver answers the read-ROM slots with 0xFF: the overdrive
  // selection cannot be confirmed.
  const Rom rom = MakeRom(0x0C, 0x5150);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(1);
  // The failed attempt does not show in the result: LkAccess answers 1 because the 0x55 selection
  // that follows succeeds.
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.Speed(), 0);
  EXPECT_EQ(Commands(bus), (std::vector<int>{0x69, 0x33, 0x55}));
  const auto first = bus.BytesSent();
  // Guards the iterator arithmetic below, which steps back nine bytes from the end.
  ASSERT_GE(first.size(), 9u);
  EXPECT_EQ(std::vector<int>(first.end() - 9, first.end()), Selection(0x55, rom));

  // From here the log holds only the second call. The device is now on record as failed, so its
  // nine match bytes are all that is sent, although the automatic mode is still on.
  bus.ClearLog();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.BytesSent(), Selection(0x55, rom));
  EXPECT_EQ(bus.Speed(), 0);
}

struct OverAccessFailure {
  const char* name;
  std::vector<short> bytes;  // 0x69 echo, then the ROM bytes
};

class AccessAfterFailedOverAccess : public Selection_, public ::testing::WithParamInterface<OverAccessFailure> {};

TEST_P(AccessAfterFailedOverAccess, BringsThePortBackBeforeTheMatch) {
  const Rom rom = MakeRom(0x0C, 0x0707);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(1);
  bus.QueueBytes(GetParam().bytes);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.Speed(), 0);

  const auto calls = bus.Calls();
  // Each search starts where the previous one ended, which proves the order: port to overdrive,
  // port back to normal, then 0x55. A match sent while the port was still at overdrive would not
  // be found.
  const auto toOverdrive = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return IsSpeedSet(c, 1); });
  ASSERT_NE(toOverdrive, calls.end());
  const auto toNormal = std::find_if(toOverdrive, calls.end(), [](const auto& c) { return IsSpeedSet(c, 0); });
  ASSERT_NE(toNormal, calls.end());
  const auto match = std::find_if(toNormal, calls.end(),
                                  [](const auto& c) { return c.name == "LkTouchByte" && c.args[1] == 0x55; });
  EXPECT_NE(match, calls.end());
  // No read-ROM confirmation: the overdrive selection had already failed.
  EXPECT_EQ(Commands(bus), (std::vector<int>{0x69, 0x55}));

  // The device is remembered: the next selection goes straight to 0x55.
  bus.ClearLog();
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(bus.BytesSent(), Selection(0x55, rom));
}

// In both cases the 0x69 echoes correctly, so the port has already switched when the first ROM
// byte goes wrong: once with 0x00 in place of 0x0C, once with a negative driver result.
INSTANTIATE_TEST_SUITE_P(Failures, AccessAfterFailedOverAccess,
                         ::testing::Values(OverAccessFailure{"WrongRomEcho", {0x69, 0x00}},
                                           OverAccessFailure{"RomBytesNotExchanged", {0x69, -5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The record holds a single device. Both numbers share family 0x0C, so it is the full number and
// not the family that decides whether overdrive is skipped.
TEST_F(Selection_, AnotherDevicesFailureReplacesTheRecord) {
  const Rom a = MakeRom(0x0C, 0xA), c = MakeRom(0x0C, 0xC);
  bus.block().setAutoOverdrive(1);
  MakeCurrent(a);
  ASSERT_EQ(LkAccess(s(), b()), 1);  // fails at overdrive, remembered
  MakeCurrent(c);
  ASSERT_EQ(LkAccess(s(), b()), 1);  // c fails too and replaces a
  // Also clears the log, so the commands checked below come from the third access alone.
  MakeCurrent(a);
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(Commands(bus), (std::vector<int>{0x69, 0x33, 0x55}));  // a is tried at overdrive again
}

// ---- LkOverAccess -----------------------------------------------------------------

struct ResetsCase {
  const char* name;
  std::vector<short> resets;
  int resetCalls;
  bool commandSent;
};

class OverAccessResets : public Selection_, public ::testing::WithParamInterface<ResetsCase> {};

TEST_P(OverAccessResets, RepeatsTheResetAtMostFourTimes) {
  MakeCurrent(MakeRom(0x0C, 1));
  bus.QueueResets(GetParam().resets);
  const short result = LkOverAccess(s(), b());
  EXPECT_EQ(bus.Count("LkTouchReset"), GetParam().resetCalls);
  const auto sent = bus.BytesSent();
  EXPECT_EQ(!sent.empty() && sent[0] == 0x69, GetParam().commandSent);
  EXPECT_EQ(result, GetParam().commandSent ? 1 : 0);
}

// A reset answer of 3 is tried again, 1 lets the command go out, and 0 or 4 ends the attempt at
// once. So {3, 3, 1} takes three resets and succeeds, while {3, 3, 3, 3} gives up after the fourth
// with nothing sent and a result of 0.
INSTANTIATE_TEST_SUITE_P(Resets, OverAccessResets,
                         ::testing::Values(ResetsCase{"FourTimesAgain", {3, 3, 3, 3}, 4, false},
                                           ResetsCase{"PresenceOnThird", {3, 3, 1}, 3, true},
                                           ResetsCase{"NoDevice", {0}, 1, false},
                                           ResetsCase{"PortFault", {4}, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Called directly, LkOverAccess does not need the automatic mode, which this test never turns on,
// and it leaves the port at overdrive on success.
TEST_F(Selection_, OverAccessSwitchesToOverdrive) {
  const Rom rom = MakeRom(0x0C, 0x33);
  MakeCurrent(rom);
  EXPECT_EQ(LkOverAccess(s(), b()), 1);
  EXPECT_EQ(bus.Speed(), 1);
  EXPECT_EQ(bus.BytesSent(), Selection(0x69, rom));
}

// The 0x69 goes out at normal speed and the ROM bytes follow at overdrive, so the port has to
// switch between them. A refused switch ends the call before any ROM byte is sent.
TEST_F(Selection_, OverAccessWithoutSpeedChangeFails) {
  MakeCurrent(MakeRom(0x0C, 0x33));
  bus.QueueVantorCom({0, 0});  // speed read: normal; the overdrive set is refused
  EXPECT_EQ(LkOverAccess(s(), b()), 0);
  EXPECT_EQ(bus.Count("LkTouchByte"), 1);  // the 0x69 only
}

TEST_F(Selection_, OverAccessRomBytesNotExchanged) {
  MakeCurrent(MakeRom(0x0C, 0x33));
  bus.QueueBytes({0x69, 0x0C, -4});
  // The driver's own -4 is not passed on. The caller gets -17, distinct from the 0 of a missing
  // device or a refused speed change.
  EXPECT_EQ(LkOverAccess(s(), b()), -17);
  EXPECT_EQ(bus.Speed(), 1);  // left at overdrive, as the caller is told by the result
}

// ---- strong access -------------------------------------------------------------------

struct StrongCase {
  const char* name;
  bool alarmCommand;
  bool present;
  bool alarmed;
  short expected;
};

class StrongAccess : public Selection_, public ::testing::WithParamInterface<StrongCase> {};

TEST_P(StrongAccess, AnswersWhetherTheDeviceTookPart) {
  const auto& c = GetParam();
  const Rom current = MakeRom(0x10, 0xAA55), other = MakeRom(0x10, 0xAA56);
  // This device is on the bus in every case, so the reset finds presence even when the current
  // device is missing. The 0 must then come from the search bits, not from the reset.
  bus.AddDevice(other);
  if (c.present) bus.AddDevice(current, c.alarmed);
  MakeCurrent(current);
  const short result = c.alarmCommand ? LkStrongAlarmAccess(s(), b()) : LkStrongAccess(s(), b());
  EXPECT_EQ(result, c.expected);
  const auto sent = bus.BytesSent();
  // One command byte and 64 bit positions of three slots each: 192 slots are 24 bytes, 25 in all.
  ASSERT_EQ(sent.size(), 25u);
  EXPECT_EQ(sent[0], c.alarmCommand ? 0xEC : 0xF0);
}

INSTANTIATE_TEST_SUITE_P(Buses, StrongAccess,
                         ::testing::Values(StrongCase{"Present", false, true, false, 1},
                                           StrongCase{"Missing", false, false, false, 0},
                                           StrongCase{"AlarmedAnswersAlarmSearch", true, true, true, 1},
                                           StrongCase{"QuietIgnoresAlarmSearch", true, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection_, StrongAccessWithoutPresence) {
  MakeCurrent(MakeRom(0x10, 1));
  bus.QueueResets({0});
  EXPECT_EQ(LkStrongAccess(s(), b()), 0);
}

// ---- LkAutoOverDrive and the speed rule -----------------------------------------------

TEST_F(Selection_, AutoOverDriveBadModeChangesNothing) {
  bus.block().setAutoOverdrive(1);
  bus.SetSpeed(1);
  EXPECT_EQ(LkAutoOverDrive(s(), b(), 2), 0);
  EXPECT_EQ(LkAutoOverDrive(s(), b(), -1), 0);
  EXPECT_EQ(bus.block().autoOverdrive(), 1);
  EXPECT_EQ(bus.Speed(), 1);
  EXPECT_EQ(bus.Count("LkVantorCom"), 0);
}

TEST_F(Selection_, AutoOverDriveOffBringsThePortToNormal) {
  ASSERT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  EXPECT_EQ(bus.block().autoOverdrive(), 1);
  // Turning the mode on does not move the port, so the test puts it at overdrive to give the
  // switch-off something to undo.
  bus.SetSpeed(1);
  EXPECT_EQ(LkAutoOverDrive(s(), b(), 0), 1);
  EXPECT_EQ(bus.block().autoOverdrive(), 0);
  EXPECT_EQ(bus.Speed(), 0);
}

TEST_F(Selection_, AutoOverDriveOnLeavesTheSpeed) {
  bus.SetSpeed(1);
  EXPECT_EQ(LkAutoOverDrive(s(), b(), 1), 1);
  // Not even a speed read is made: switching to overdrive is left to the next selection.
  EXPECT_EQ(bus.Count("LkVantorCom"), 0);
}

TEST_F(Selection_, SpeedReadAboveOneMeansOverdrive) {
  bus.block().setAutoOverdrive(1);
  bus.SetSpeed(1);
  // Answers the speed read only; the set that follows reaches the driver. If only 1 counted as
  // overdrive, LkRom would skip that set and the speed would stay at 1.
  bus.QueueVantorCom({2});
  MakeCurrent(MakeRom(0x0C, 1));  // LkRom leaves overdrive
  EXPECT_EQ(bus.Speed(), 0);
}

TEST_F(Selection_, SpeedReadOfTwoSkipsTheOverdriveSelection) {
  const Rom rom = MakeRom(0x0C, 0x22);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(1);
  // Queued after MakeCurrent so that the first speed read of LkAccess takes it.
  bus.QueueVantorCom({2});
  EXPECT_EQ(LkAccess(s(), b()), 1);
  // Already at overdrive: straight to the confirmation, then the fall-back.
  EXPECT_EQ(Commands(bus), (std::vector<int>{0x33, 0x55}));
  EXPECT_EQ(bus.Speed(), 0);  // unconfirmed: back to normal
}

TEST_F(Selection_, EntryChecksOfTheSelectionRoutines) {
  MakeCurrent(MakeRom(0x0C, 1));
  // Each round leaves one check failing: first an invalid session with the port set up, then a
  // valid session without port setup, which gives -1.
  for (short valid : {0, 1}) {
    bus.SetValidSession(valid);
    bus.SetPortSetup(valid ? 0 : 1);
    const short expected = valid ? -1 : VESK_NO_SESSION;
    EXPECT_EQ(LkAccess(s(), b()), expected);
    EXPECT_EQ(LkOverAccess(s(), b()), expected);
    EXPECT_EQ(LkStrongAccess(s(), b()), expected);
    EXPECT_EQ(LkStrongAlarmAccess(s(), b()), expected);
    EXPECT_EQ(LkAutoOverDrive(s(), b(), 1), expected);
  }
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
  // The port is still not set up here, so the result also shows that a missing state buffer is
  // reported ahead of the port's -1.
  EXPECT_EQ(LkAccess(s(), nullptr), VESK_NO_SESSION);
}

class SpeedWithoutVantorCom : public Selection_ {
 protected:
  void SetUp() override { ASSERT_TRUE(Start(ScriptedVariant::NoVantorCom)); }
};

TEST_F(SpeedWithoutVantorCom, MissingSpeedEntryCountsAsNormalSpeed) {
  const Rom rom = MakeRom(0x0C, 0x22);
  MakeCurrent(rom);
  bus.block().setAutoOverdrive(1);
  // Confirms the precondition: the driver entry is really missing, and a speed read gives a
  // negative value that must not pass for overdrive.
  ASSERT_EQ(LkVantorCom(s(), 1, 0), -3);
  // The overdrive selection cannot switch the port; the device is then selected
  // at normal speed and nothing is read back at overdrive.
  EXPECT_EQ(LkAccess(s(), b()), 1);
  EXPECT_EQ(Commands(bus), (std::vector<int>{0x69, 0x55}));
  const auto sent = bus.BytesSent();
  ASSERT_GE(sent.size(), 9u);
  EXPECT_EQ(std::vector<int>(sent.end() - 9, sent.end()), Selection(0x55, rom));
  // Switching off still succeeds without a speed entry, since the port already counts as being at
  // normal speed.
  EXPECT_EQ(LkAutoOverDrive(s(), b(), 0), 1);
}

}  // namespace
