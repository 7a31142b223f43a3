// The library's own device search on the scripted driver: scripted bit results for
// the pass's failure paths, the driver's wired-AND bus model for enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bus/crc.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"

namespace {

using vesk::testing::MakeRom;
using vesk::testing::Rom;
using vesk::testing::ScriptedBus;

// Returns a copy, so a ROM number taken after one pass stays comparable after the next pass has
// rewritten the block.
Rom CurrentRom(ScriptedBus& bus) {
  Rom rom;
  std::copy_n(bus.block().rom(), 8, rom.begin());
  return rom;
}

// Plants a search position directly in the port's block. The ROM bytes there are left as they are,
// so a test that depends on them has to set them itself.
void SetSearchPosition(ScriptedBus& bus, int lastDiscrepancy, int lastFamily, int lastDevice) {
  const auto block = bus.block();
  block.setLastDiscrepancy(static_cast<std::uint8_t>(lastDiscrepancy));
  block.setLastFamilyDiscrepancy(static_cast<std::uint8_t>(lastFamily));
  block.setLastDevice(static_cast<std::uint8_t>(lastDevice));
}

void ExpectSearchPosition(ScriptedBus& bus, int lastDiscrepancy, int lastFamily, int lastDevice) {
  const auto block = bus.block();
  EXPECT_EQ(block.lastDiscrepancy(), lastDiscrepancy);
  EXPECT_EQ(block.lastFamilyDiscrepancy(), lastFamily);
  EXPECT_EQ(block.lastDevice(), lastDevice);
}

// The order of an enumeration: at the first bit position (least significant bit
// first) where two ROM numbers differ, the one with 0 there comes first.
std::vector<Rom> SearchOrder(std::vector<Rom> roms) {
  // Mirrors the ROM number into an integer: bit 0 of byte 0 lands in bit 63, bit 7 of byte 7 in
  // bit 0. A plain integer comparison is then decided by the earliest differing bus position.
  // Family 0x0C sorts before 0x23 because its bit 0 is 0, and serial 0x12 sorts before 0x11 for
  // the same reason.
  auto key = [](const Rom& r) {
    std::uint64_t k = 0;
    for (int bit = 0; bit < 64; ++bit) {
      if ((r[bit / 8] >> (bit % 8)) & 1) k |= std::uint64_t{1} << (63 - bit);
    }
    return k;
  };
  std::sort(roms.begin(), roms.end(), [&](const Rom& a, const Rom& b) { return key(a) < key(b); });
  return roms;
}

// Starts the scripted bus with its default options before each test. A failed start is a fatal
// assertion in SetUp, so the test body does not run on a dead bus.
class Search : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }
  ScriptedBus bus;
};

// The reset is scripted to answer 0, so the pass stops before the command byte. Both discrepancies
// are planted non-zero so that a cleared field can be told from an untouched one.
TEST_F(Search, NoPresenceReturnsZeroWithoutFurtherTraffic) {
  SetSearchPosition(bus, 0, 0, 0);
  bus.block().setLastDiscrepancy(12);
  bus.block().setLastFamilyDiscrepancy(3);
  bus.QueueResets({0});
  EXPECT_EQ(LkNext(s(), b()), 0);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
  EXPECT_EQ(bus.Count("LkTouchBit"), 0);
  // Only the last discrepancy is cleared by an early stop.
  ExpectSearchPosition(bus, 0, 3, 0);
}

// Reading 1 in both the bit slot and the complement slot means that no device is taking part. The
// pass ends there without a direction slot, hence two bit calls, and the planted 20 and 5 are
// wiped.
TEST_F(Search, NoDeviceAtTheFirstPositionClearsTheState) {
  SetSearchPosition(bus, 20, 5, 0);
  bus.QueueBits({1, 1});
  EXPECT_EQ(LkNext(s(), b()), 0);
  ExpectSearchPosition(bus, 0, 0, 0);
  EXPECT_EQ(bus.Count("LkTouchBit"), 2);
}

TEST_F(Search, PassStartsWithResetAndSearchCommand) {
  bus.QueueBits({1, 1});
  LkFirst(s(), b());
  const auto calls = bus.Calls();
  const auto reset = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.name == "LkTouchReset"; });
  ASSERT_NE(reset, calls.end());
  EXPECT_EQ(bus.BytesSent(), std::vector<int>({0xF0}));
}

// One scripted driver failure, given as a negative result at a chosen point in the exchange. The
// failing call itself is included in bitCalls.
struct ExchangeFailure {
  const char* name;
  std::vector<short> bits;  // results of LkTouchBit
  short commandByte;        // result of LkTouchByte for the command
  int bitCalls;             // LkTouchBit calls made before the pass gave up
};

class SearchExchangeFailure : public Search, public ::testing::WithParamInterface<ExchangeFailure> {};

// The position is planted as 20 and 5 so that the final zeros prove a reset of the state. A failed
// exchange clears both discrepancies, unlike a missing presence pulse, which leaves the family
// one.
TEST_P(SearchExchangeFailure, EndsThePassAsFailed) {
  const auto& c = GetParam();
  SetSearchPosition(bus, 20, 5, 0);
  bus.QueueBytes({c.commandByte});
  bus.QueueBits(c.bits);
  EXPECT_EQ(LkNext(s(), b()), 0);
  ExpectSearchPosition(bus, 0, 0, 0);
  EXPECT_EQ(bus.Count("LkTouchBit"), c.bitCalls);
}

// Each position costs three slots: bit, complement, direction. In LaterPosition the first position
// uses 1, 0, 1, the second reads 0 and then gets -1 for its complement, so the pass stops at the
// fifth call.
INSTANTIATE_TEST_SUITE_P(
    NegativeResults, SearchExchangeFailure,
    ::testing::Values(ExchangeFailure{"CommandByte", {}, -2, 0},
                      ExchangeFailure{"FirstReadSlot", {-3}, 0xF0, 1},
                      ExchangeFailure{"SecondReadSlot", {1, -3}, 0xF0, 2},
                      ExchangeFailure{"DirectionSlot", {1, 0, -3}, 0xF0, 3},
                      ExchangeFailure{"LaterPosition", {1, 0, 1, 0, -1}, 0xF0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The call that reports the end also consumes the flag. With the flag back at 0, the following
// LkNext starts a new enumeration instead of reporting the end for ever.
TEST_F(Search, LastDeviceFlagEndsTheEnumerationWithoutTraffic) {
  SetSearchPosition(bus, 0, 0, 1);
  EXPECT_EQ(LkNext(s(), b()), 0);
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
  ExpectSearchPosition(bus, 0, 0, 0);
}

TEST_F(Search, SingleDeviceIsFoundAndIsTheLast) {
  const Rom rom = MakeRom(0x0C, 0x0102'0304'0506ull);
  bus.AddDevice(rom);
  EXPECT_EQ(LkFirst(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), rom);
  ExpectSearchPosition(bus, 0, 0, 1);
  // One reset, the command, and three slots per position.
  EXPECT_EQ(bus.Count("LkTouchReset"), 1);
  EXPECT_EQ(bus.Count("LkTouchByte"), 1);
  // Every one of the 64 positions takes a bit slot, a complement slot and a direction slot, which
  // makes 192 calls.
  EXPECT_EQ(bus.Count("LkTouchBit"), 3 * 64);
}

// The expected order is 0x0C/0x12, 0x0C/0x11, 0x23/0x11, which is neither the order of adding nor
// numeric order. The last-device flag must be set together with the third device, not on the empty
// call after it.
TEST_F(Search, ThreeDevicesThenEndThenFirstAgain) {
  const std::vector<Rom> roms = {MakeRom(0x0C, 0x11), MakeRom(0x0C, 0x12), MakeRom(0x23, 0x11)};
  for (const auto& r : roms) bus.AddDevice(r);
  const auto order = SearchOrder(roms);

  ASSERT_EQ(LkFirst(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), order[0]);
  EXPECT_EQ(bus.block().lastDevice(), 0);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), order[1]);
  EXPECT_EQ(bus.block().lastDevice(), 0);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), order[2]);
  EXPECT_EQ(bus.block().lastDevice(), 1);
  // This call returns 0 and clears the last-device flag, which is why the LkNext after it finds
  // the first device again.
  EXPECT_EQ(LkNext(s(), b()), 0);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), order[0]);
}

// The two ROM numbers share only the zero family byte as the ground for refusal. The devices are
// cleared between rounds so that each is alone on the bus, and a refusal also leaves the search
// position at zero.
TEST_F(Search, FamilyCodeZeroIsNeverFound) {
  for (const Rom& rom : {Rom{}, MakeRom(0x00, 0x4455)}) {
    bus.ClearDevices();
    bus.AddDevice(rom);
    SetSearchPosition(bus, 0, 0, 0);
    EXPECT_EQ(LkFirst(s(), b()), 0);
    ExpectSearchPosition(bus, 0, 0, 0);
  }
}

// A ROM number whose CRC-8 byte was computed with `crcByte1` in place of byte 1.
Rom RomWithCrcOver(std::uint8_t family, std::uint8_t byte1, std::uint8_t crcByte1) {
  Rom rom = {family, byte1, 0x22, 0x33, 0x44, 0x55, 0x66, 0};
  Rom forCrc = rom;
  // Only the copy used for the CRC gets the substitute byte; the returned ROM keeps byte1. For
  // 0x1C, 0x23, 0x7F the device shows 0x23 on the bus, while its CRC was taken over 1C 7F 22 33 44
  // 55 66.
  forCrc[1] = crcByte1;
  rom[7] = vesk::crc::Crc8(forCrc.data(), 7);
  return rom;
}

struct CrcRuleCase {
  const char* name;
  Rom rom;
  short expected;
};

class SearchCrcRule : public Search, public ::testing::WithParamInterface<CrcRuleCase> {};

// Families 0x1C and 0x9C differ only in the top bit and follow the same rule, so that bit does not
// count. For them a CRC over the real second byte is refused, while 0x1D next to them needs
// exactly that.
TEST_P(SearchCrcRule, SecondByteEntersAs7FForFamily1C) {
  bus.AddDevice(GetParam().rom);
  EXPECT_EQ(LkFirst(s(), b()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SearchCrcRule,
    ::testing::Values(CrcRuleCase{"Family1CWith7F", RomWithCrcOver(0x1C, 0x23, 0x7F), 1},
                      CrcRuleCase{"Family9CWith7F", RomWithCrcOver(0x9C, 0x23, 0x7F), 1},
                      CrcRuleCase{"Family1CWithTrueCrc", RomWithCrcOver(0x1C, 0x23, 0x23), 0},
                      CrcRuleCase{"Family1DWith7F", RomWithCrcOver(0x1D, 0x23, 0x7F), 0},
                      CrcRuleCase{"Family1DWithTrueCrc", RomWithCrcOver(0x1D, 0x23, 0x23), 1},
                      CrcRuleCase{"Family0CWrongCrc", RomWithCrcOver(0x0C, 0x23, 0x24), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Search, SearchWithoutBusResetSendsTheCommandAlone) {
  const Rom rom = MakeRom(0x0C, 0x77);
  bus.AddDevice(rom);
  // The test issues the reset itself, as the search is told not to. Clearing the log afterwards
  // keeps this reset out of the count below.
  ASSERT_EQ(LkTouchReset(s()), 1);
  bus.ClearLog();
  EXPECT_EQ(LkSearch(s(), b(), 1, 0, 0xF0), 1);
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
  EXPECT_EQ(bus.BytesSent(), std::vector<int>({0xF0}));
  EXPECT_EQ(CurrentRom(bus), rom);
}

// Both devices are of one family and both are present, but the quiet one stays out of a pass begun
// with 0xEC. The alarmed one is therefore also the last, and the next call ends the enumeration.
TEST_F(Search, AlarmSearchFindsOnlyAlarmedDevices) {
  const Rom quiet = MakeRom(0x10, 0x01), alarmed = MakeRom(0x10, 0x02);
  bus.AddDevice(quiet);
  bus.AddDevice(alarmed, true);
  ASSERT_EQ(LkFirstAlarm(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), alarmed);
  EXPECT_EQ(bus.block().lastDevice(), 1);
  EXPECT_EQ(bus.BytesSent(), std::vector<int>({0xEC}));
  EXPECT_EQ(LkNextAlarm(s(), b()), 0);
}

// Sixteen other ports use up every slot of the state buffer, so the fixture's port can get no
// block. The calls must fail before anything reaches the driver.
TEST_F(Search, FullStateBufferGivesNotLoadedResult) {
  for (int port = 0; port < 16; ++port) ASSERT_TRUE(vesk::GetPortBlock(0x30 | port, b()));
  EXPECT_EQ(LkFirst(s(), b()), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkNext(s(), b()), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkFirstAlarm(s(), b()), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkNextAlarm(s(), b()), VESK_BUS_NOT_LOADED);
  EXPECT_TRUE(bus.Calls().empty());
}

TEST_F(Search, NullStateBufferIsANoBufferResult) {
  EXPECT_EQ(LkFirst(s(), nullptr), VESK_NO_SESSION);
  EXPECT_EQ(LkNext(s(), nullptr), VESK_NO_SESSION);
  EXPECT_EQ(LkSearch(s(), nullptr, 1, 1, 0xF0), VESK_NO_SESSION);
  EXPECT_EQ(LkFamilySearchSetup(s(), nullptr, 0x10), VESK_NO_SESSION);
  EXPECT_EQ(LkSkipFamily(s(), nullptr), VESK_NO_SESSION);
  EXPECT_TRUE(bus.Calls().empty());
}

TEST_F(Search, TypeNotLoadedGivesNotLoadedResultButClaimsTheSlot) {
  // The high four bits carry the port type and the low four the port number: 0xB3 is type 11, port
  // 3. A slot stores them as two bytes in that order, so slot 1 begins at offset 2.
  const int otherType = 0xB3;  // port type 11, nothing configured for it
  ASSERT_TRUE(bus.block());    // the fixture's port takes slot 0
  EXPECT_EQ(LkFirst(otherType, b()), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(b()[vesk::layout::kPortSlots + 2], 11);  // slot 1, after the fixture's port
  EXPECT_EQ(b()[vesk::layout::kPortSlots + 3], 3);
}

struct CheckCase {
  const char* name;
  short valid;
  short portSetup;
  short expected;
};

class SearchEntryChecks : public Search, public ::testing::WithParamInterface<CheckCase> {};

// Both checks come before any bus traffic in all seven operations. Each case fails just one check,
// so the two results, VESK_NO_SESSION and -1, can be told apart.
TEST_P(SearchEntryChecks, EveryOperationChecksSessionAndPort) {
  bus.SetValidSession(GetParam().valid);
  bus.SetPortSetup(GetParam().portSetup);
  const short expected = GetParam().expected;
  EXPECT_EQ(LkFirst(s(), b()), expected);
  EXPECT_EQ(LkNext(s(), b()), expected);
  EXPECT_EQ(LkSearch(s(), b(), 0, 1, 0xF0), expected);
  EXPECT_EQ(LkFirstAlarm(s(), b()), expected);
  EXPECT_EQ(LkNextAlarm(s(), b()), expected);
  EXPECT_EQ(LkFamilySearchSetup(s(), b(), 0x10), expected);
  EXPECT_EQ(LkSkipFamily(s(), b()), expected);
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, SearchEntryChecks,
                         ::testing::Values(CheckCase{"InvalidSession", 0, 1, VESK_NO_SESSION},
                                           CheckCase{"PortNotReady", 1, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The code arrives as a short but a family is one byte. Cut to a byte, 300 would pass as 0x2C,
// -128 as 0x80, and 256 as 0, which asks for a read, so the range must be checked on the full
// value.
class FamilySetupOutOfRange : public Search, public ::testing::WithParamInterface<short> {};

TEST_P(FamilySetupOutOfRange, ReturnsZeroAndChangesNothing) {
  const Rom rom = MakeRom(0x0C, 0x99);
  short romBuffer[8];
  for (int i = 0; i < 8; ++i) romBuffer[i] = rom[i];
  ASSERT_EQ(LkRom(s(), b(), romBuffer), 1);
  SetSearchPosition(bus, 7, 3, 1);
  bus.ClearLog();
  // The whole buffer is compared, not just the search fields, so a stray write to another port's
  // block or to the job area would show as well.
  const std::vector<unsigned char> before(b(), b() + VESK_STATE_BUFFER_SIZE_WITH_JOBS);
  EXPECT_EQ(LkFamilySearchSetup(s(), b(), GetParam()), 0);
  EXPECT_EQ(std::vector<unsigned char>(b(), b() + VESK_STATE_BUFFER_SIZE_WITH_JOBS), before);
  EXPECT_TRUE(bus.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, FamilySetupOutOfRange, ::testing::Values(256, 300, 32767, -1, -128, -32768));

// Code 0 keeps the stored ROM number, yet the position still changes: the last discrepancy becomes
// 64 and the last-device flag is cleared. The family discrepancy of 3 stays.
TEST_F(Search, FamilySetupZeroReadsInsteadOfWriting) {
  const Rom rom = MakeRom(0x0C, 0x99);
  std::copy(rom.begin(), rom.end(), bus.block().rom());
  SetSearchPosition(bus, 7, 3, 1);
  EXPECT_EQ(LkFamilySearchSetup(s(), b(), 0), 1);
  EXPECT_EQ(CurrentRom(bus), rom);
  ExpectSearchPosition(bus, 64, 3, 0);
}

// With the last discrepancy at 64, the next pass follows the stored ROM bits wherever devices
// disagree. At bit 0 the stored 1 drops family 0x10, at bit 1 the stored 1 drops 0x1D, and only
// the 0x23 devices remain.
TEST_F(Search, FamilySetupStartsTheNextPassAtThatFamily) {
  const std::vector<Rom> roms = {MakeRom(0x10, 0x05), MakeRom(0x1D, 0x06), MakeRom(0x23, 0x07),
                                 MakeRom(0x23, 0x08)};
  for (const auto& r : roms) bus.AddDevice(r);
  SetSearchPosition(bus, 0, 2, 0);
  ASSERT_EQ(LkFamilySearchSetup(s(), b(), 0x23), 1);
  EXPECT_EQ(CurrentRom(bus), (Rom{0x23, 0, 0, 0, 0, 0, 0, 0}));
  ExpectSearchPosition(bus, 64, 2, 0);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus)[0], 0x23);
}

// Devices of one family differ only after the family byte, so no choice was made within it and the
// family discrepancy is 0. Skipping then sets the last-device flag, and the next search ends
// without a reset.
TEST_F(Search, SkipFamilyWithNoFamilyDiscrepancyEndsTheEnumeration) {
  bus.AddDevice(MakeRom(0x10, 0x01));
  bus.AddDevice(MakeRom(0x10, 0x02));
  ASSERT_EQ(LkFirst(s(), b()), 1);
  ASSERT_EQ(bus.block().lastFamilyDiscrepancy(), 0);
  EXPECT_EQ(LkSkipFamily(s(), b()), 1);
  EXPECT_EQ(bus.block().lastDevice(), 1);
  bus.ClearLog();
  EXPECT_EQ(LkNext(s(), b()), 0);
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
}

// Families 0x10 and 0x28 first differ in their fourth bit, where the first pass takes the 0
// branch. After the skip the next pass takes the 1 branch there, passing over the two 0x10 devices
// not yet reported.
TEST_F(Search, SkipFamilyGoesOnToTheNextFamily) {
  const std::vector<Rom> roms = {MakeRom(0x10, 0x01), MakeRom(0x10, 0x02), MakeRom(0x10, 0x03),
                                 MakeRom(0x28, 0x01)};
  for (const auto& r : roms) bus.AddDevice(r);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  ASSERT_EQ(CurrentRom(bus)[0], 0x10);
  ASSERT_EQ(LkSkipFamily(s(), b()), 1);
  ASSERT_EQ(LkNext(s(), b()), 1);
  EXPECT_EQ(CurrentRom(bus), MakeRom(0x28, 0x01));
}

// The reset finds no device here, so the listing position has to be cleared even by a pass that
// stops early.
TEST_F(Search, SearchClearsTheListingPosition) {
  bus.block().setListingPosition(9);
  bus.QueueResets({0});
  LkFirst(s(), b());
  EXPECT_EQ(bus.block().listingPosition(), 0);
}

TEST_F(Search, ForwarderLeavesOverdriveWhenAutomaticOverdriveIsOn) {
  bus.AddDevice(MakeRom(0x0C, 0x01));
  bus.block().setAutoOverdrive(1);
  bus.SetSpeed(1);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  EXPECT_EQ(bus.Speed(), 0);
  const auto calls = bus.Calls();
  const auto set = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.name == "LkVantorCom" && c.args.size() == 3 && c.args[1] == 0 && c.args[2] == 0;
  });
  const auto reset = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.name == "LkTouchReset"; });
  ASSERT_NE(set, calls.end());
  // The speed must change before the reset. Otherwise presence detection would still run at
  // overdrive, and the final speed alone would not reveal it.
  EXPECT_LT(set - calls.begin(), reset - calls.begin());
}

TEST_F(Search, ForwarderLeavesTheSpeedAloneWithoutAutomaticOverdrive) {
  bus.AddDevice(MakeRom(0x0C, 0x01));
  bus.SetSpeed(1);
  ASSERT_EQ(LkFirst(s(), b()), 1);
  EXPECT_EQ(bus.Count("LkVantorCom"), 0);
}

// Does not derive from Search, whose SetUp already starts the bus with default options. The debug
// level has to be given at the start, so each test calls StartAtLevel before anything else.
class SearchLog : public ::testing::Test {
 protected:
  bool StartAtLevel(int level) {
    ScriptedBus::Options options;
    options.debugLevel = level;
    return bus.Start(options);
  }
  ScriptedBus bus;
};

TEST_F(SearchLog, SuccessfulPassWritesSummaryAndDeviceLine) {
  ASSERT_TRUE(StartAtLevel(2));
  const Rom rom = MakeRom(0x0C, 0x01AB);
  bus.AddDevice(rom);
  const std::string before = bus.ReadDebugLog();
  ASSERT_EQ(LkFirst(bus.session(), bus.stateBuffer()), 1);
  char device[64];
  // The ROM number is printed in bus order, family first and the serial number's low byte next, so
  // serial 0x01AB appears as AB 01. The CRC comes from the ROM itself.
  std::snprintf(device, sizeof device, "  found device: 0C AB 01 00 00 00 00 %02X \n", rom[7]);
  // The log already holds header lines, so only the text added after the earlier reading is
  // compared.
  EXPECT_EQ(bus.ReadDebugLog().substr(before.size()),
            std::string("__VESK32_0072_Search>> reset 1, cmd F0, ld 0, lf 0, last 1\n") + device);
}

TEST_F(SearchLog, FailedPassWritesTheSummaryOnly) {
  ASSERT_TRUE(StartAtLevel(2));
  bus.QueueBits({1, 1});
  const std::string before = bus.ReadDebugLog();
  ASSERT_EQ(LkSearch(bus.session(), bus.stateBuffer(), 0, 1, 0xEC), 0);
  EXPECT_EQ(bus.ReadDebugLog().substr(before.size()),
            "__VESK32_0072_Search>> reset 1, cmd EC, ld 0, lf 0, last 0\n");
}

// The early stop comes before the summary is written. The check that the log is not empty shows
// that logging is on, so an unchanged log is a real result.
TEST_F(SearchLog, NoPresenceLogsNothing) {
  ASSERT_TRUE(StartAtLevel(2));
  bus.QueueResets({0});
  const std::string before = bus.ReadDebugLog();
  ASSERT_FALSE(before.empty());  // the header lines
  EXPECT_EQ(LkFirst(bus.session(), bus.stateBuffer()), 0);
  EXPECT_EQ(bus.ReadDebugLog(), before);
}

// A device is found here, so both lines would appear at level 2; their absence is due to the level
// alone.
TEST_F(SearchLog, LevelOneLogsNoSearchLines) {
  ASSERT_TRUE(StartAtLevel(1));
  bus.AddDevice(MakeRom(0x0C, 0x01));
  const std::string before = bus.ReadDebugLog();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(LkFirst(bus.session(), bus.stateBuffer()), 1);
  EXPECT_EQ(bus.ReadDebugLog(), before);
}

}  // namespace
