// The library's own memory routines end to end on the simulated bus: every memory
// kind written (or programmed) and read back, what each kind does with the rest
// of a page, redirections, stream continuation, EPROM programming with slow and
// stuck bytes, failures part way, and what each exchange costs on the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "bus/memory/memory_script.h"
#include "dispatch/vesk32.h"
#include "support/simulated_bus.h"

namespace {

using vesk::testing::Bytes;
using vesk::testing::PacketImage;
using vesk::testing::SimulatedBus;

// One family of each memory kind.
struct KindFamily {
  int kind;
  int family;
  int pages;
};
constexpr KindFamily kKind1 = {1, 0x04, 16};
constexpr KindFamily kKind2 = {2, 0x09, 4};
constexpr KindFamily kKind3 = {3, 0x0B, 64};
constexpr KindFamily kKind4 = {4, 0x12, 4};
constexpr KindFamily kKind5 = {5, 0x14, 1};
constexpr KindFamily kKind6 = {6, 0x1A, 16};
constexpr KindFamily kKind7 = {7, 0x23, 16};
constexpr KindFamily kKind8 = {8, 0x21, 16};
constexpr KindFamily kKind9 = {9, 0x20, 3};
constexpr KindFamily kKind10 = {10, 0x18, 16};

Bytes Pattern(int count, int seed) {
  Bytes bytes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i)] = (i * 7 + seed) & 0xFF;
  return bytes;
}

std::uint64_t BusTraffic(const VsimCounters& c) {
  return c.resets_normal + c.resets_overdrive + c.touch_bytes + c.touch_bits + c.program_pulses + c.level_holds;
}

class Simulated : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }

  // Adds a device of the family and makes it current.
  void Use(int family, std::uint64_t serial = 0x1001) {
    device = bus.AddDevice(family, serial);
    ASSERT_GE(device, 0);
    const auto rom = bus.DeviceRom(device);
    std::vector<short> elements(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
    bus.ResetCounters();
  }
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }

  Bytes Memory(int area, int offset, int length) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    const auto read = reinterpret_cast<VsimReadMemoryFunction>(bus.DriverEntry("VsimReadMemory"));
    EXPECT_EQ(read(bus.portNumber(), device, area, offset, bytes.data(), length), length);
    return Bytes(bytes.begin(), bytes.end());
  }
  void SetMemory(int area, int offset, const Bytes& bytes) {
    const std::vector<unsigned char> raw(bytes.begin(), bytes.end());
    const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus.DriverEntry("VsimWriteMemory"));
    ASSERT_EQ(write(bus.portNumber(), device, area, offset, raw.data(), static_cast<int>(raw.size())),
              static_cast<int>(raw.size()));
  }
  short Write(int page, const Bytes& data) {
    std::vector<unsigned char> raw(data.begin(), data.end());
    return LkWritePacket(s(), b(), static_cast<short>(page), raw.data(), static_cast<short>(raw.size()));
  }
  // Reads the packet at the page; the bytes read, or the failure as a one-element
  // vector holding the result.
  short Read(int page, Bytes* data, int limit = 508) {
    std::vector<unsigned char> raw(512, 0);
    const short r = LkReadPacket(s(), b(), static_cast<short>(page), raw.data(), static_cast<short>(limit));
    data->assign(raw.begin(), raw.begin() + std::max<short>(r, 0));
    return r;
  }
  short Program(int address, const Bytes& data, short* group) {
    std::vector<unsigned char> raw(data.begin(), data.end());
    return LkProgramBlock(s(), b(), raw.data(), static_cast<short>(raw.size()), static_cast<short>(address), group);
  }

  SimulatedBus bus;
  int device = -1;
};

// ---- rewritable kinds: packets written and read back ------------------------------

struct PacketCase {
  KindFamily kind;
  int length;
};

class PacketRoundTrip : public Simulated, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketRoundTrip, ReadsBackWhatWasWritten) {
  Use(GetParam().kind.family);
  const Bytes data = Pattern(GetParam().length, GetParam().kind.kind);
  ASSERT_EQ(Write(0, data), GetParam().length);
  Bytes read;
  EXPECT_EQ(Read(0, &read), GetParam().length);
  EXPECT_EQ(read, data);
  const Bytes image = PacketImage(0, data);
  const int used = static_cast<int>(data.size()) + (data.size() < 255 ? 3 : 4);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 0, used), Bytes(image.begin(), image.begin() + used));
}

std::vector<PacketCase> PacketCases() {
  std::vector<PacketCase> cases;
  for (const KindFamily& k : {kKind1, kKind5, kKind6, kKind7, kKind8, kKind10}) {
    for (int length : {0, 29, 30, 255, 508}) {
      const int overhead = length < 255 ? 3 : 4;
      if ((length + overhead + 31) / 32 <= k.pages) cases.push_back({k, length});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PacketRoundTrip, ::testing::ValuesIn(PacketCases()), [](const auto& info) {
  return "Kind" + std::to_string(info.param.kind.kind) + "Length" + std::to_string(info.param.length);
});

class PacketBeyondTheLastPage : public Simulated, public ::testing::WithParamInterface<KindFamily> {};

TEST_P(PacketBeyondTheLastPage, IsRefusedBeforeAnyBusTraffic) {
  Use(GetParam().family);
  // 30 bytes need two pages; the last page has room for one.
  EXPECT_EQ(Write(GetParam().pages - 1, Pattern(30, 1)), -6);
  EXPECT_EQ(BusTraffic(bus.Counters()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PacketBeyondTheLastPage,
                         ::testing::Values(kKind1, kKind5, kKind6, kKind7, kKind8, kKind10),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

struct RemainderCase {
  KindFamily kind;
  bool padsWithFF;
};

class RestOfAShortPage : public Simulated, public ::testing::WithParamInterface<RemainderCase> {};

TEST_P(RestOfAShortPage, IsPaddedOrKeptAsTheKindDoes) {
  Use(GetParam().kind.family);
  SetMemory(VSIM_AREA_DATA, 0, Bytes(32, 0xAA));
  ASSERT_EQ(Write(0, {1, 2, 3}), 3);
  const Bytes rest = Memory(VSIM_AREA_DATA, 6, 26);
  EXPECT_EQ(rest, Bytes(26, GetParam().padsWithFF ? 0xFF : 0xAA));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestOfAShortPage,
                         ::testing::Values(RemainderCase{kKind1, false}, RemainderCase{kKind5, false},
                                           RemainderCase{kKind6, false}, RemainderCase{kKind7, true},
                                           RemainderCase{kKind8, true}, RemainderCase{kKind10, true}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind.kind); });

TEST_F(Simulated, Kind9IsReadInEightBytePagesAndNotWritten) {
  Use(kKind9.family);
  SetMemory(VSIM_AREA_DATA, 16, {9, 8, 7, 6, 5, 4, 3, 2});
  unsigned char buffer[40];
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 2, buffer, 0), 8);
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{9, 8, 7, 6, 5, 4, 3, 2}));
  bus.ResetCounters();
  EXPECT_EQ(Write(0, {1}), -9);
  EXPECT_EQ(BusTraffic(bus.Counters()), 0u);
}

TEST_F(Simulated, Kind8PagesUpTo255AreRead) {
  Use(kKind8.family);
  unsigned char buffer[40];
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 255, buffer, 0), 32);
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 16, buffer, 0), 32);
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 256, buffer, 0), -4);
}

// ---- failures part way ------------------------------------------------------------------

TEST_F(Simulated, FailedSecondPageLeavesTheFirstWritten) {
  Use(kKind1.family);
  // A one-page packet of 29 bytes costs what the first page of a 30-byte packet
  // costs; power goes just after it.
  ASSERT_EQ(Write(5, Pattern(29, 2)), 29);
  const VsimCounters onePage = bus.Counters();
  const Bytes before = Memory(VSIM_AREA_DATA, 2 * 32, 64);
  VsimFault powerLoss{};
  powerLoss.kind = VSIM_FAULT_POWER_LOSS;
  powerLoss.value = static_cast<std::int32_t>(onePage.slots_normal + 1);
  bus.ResetCounters();
  bus.SetFault(powerLoss);
  const Bytes data = Pattern(30, 3);
  EXPECT_LT(Write(2, data), 0);
  const Bytes image = PacketImage(2, data);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 2 * 32, 32), Bytes(image.begin(), image.begin() + 32));
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 3 * 32, 32), Bytes(before.begin() + 32, before.end()));
}

class FailedCopy : public Simulated, public ::testing::WithParamInterface<KindFamily> {};

TEST_P(FailedCopy, LeavesThePageAsItWas) {
  Use(GetParam().family);
  SetMemory(VSIM_AREA_DATA, 0, Bytes(32, 0x5C));
  VsimFault copyFails{};
  copyFails.kind = VSIM_FAULT_COPY_FAILS;
  copyFails.device = device;
  copyFails.count = 1;
  bus.SetFault(copyFails);
  EXPECT_LT(Write(0, {1, 2, 3}), 0);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 0, 32), Bytes(32, 0x5C));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedCopy, ::testing::Values(kKind1, kKind5, kKind6, kKind7, kKind8, kKind10),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

// ---- stream continuation and what reading costs ---------------------------------------------

TEST_F(Simulated, MultiPagePacketCostsOneResetSelectionAndCommand) {
  Use(kKind1.family);
  const Bytes data = Pattern(508, 4);
  ASSERT_EQ(Write(0, data), 508);
  bus.ResetCounters();
  Bytes read;
  ASSERT_EQ(Read(0, &read), 508);
  const VsimCounters c = bus.Counters();
  EXPECT_EQ(c.resets_normal + c.resets_overdrive, 1u);
  EXPECT_EQ(c.touch_bytes, 9u + 3u + 16u * 32u);  // selection, command, 16 pages
}

class StreamContinuation : public Simulated, public ::testing::WithParamInterface<KindFamily> {};

TEST_P(StreamContinuation, NextPageNeedsNoResetAndNoCommand) {
  Use(GetParam().family);
  const bool eprom = GetParam().kind == 3 || GetParam().kind == 4;
  const Bytes first = PacketImage(0, {1, 2, 3}), second = PacketImage(1, {4, 5});
  if (eprom) {
    SetMemory(VSIM_AREA_DATA, 0, first);
    SetMemory(VSIM_AREA_DATA, 32, second);
  } else {
    ASSERT_EQ(Write(0, {1, 2, 3}), 3);
    ASSERT_EQ(Write(1, {4, 5}), 2);
  }
  bus.block().setSequentialRead(1);
  Bytes read;
  ASSERT_EQ(Read(0, &read), 3);
  bus.ResetCounters();
  ASSERT_EQ(Read(1, &read), 2);
  EXPECT_EQ(read, (Bytes{4, 5}));
  const VsimCounters c = bus.Counters();
  EXPECT_EQ(c.resets_normal + c.resets_overdrive, 0u);
  EXPECT_EQ(c.touch_bytes, eprom ? 37u : 32u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamContinuation, ::testing::Values(kKind1, kKind3, kKind4, kKind7, kKind8),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

// Every reset and selection the library makes between two reads ends the device's
// read stream: the read of the next page starts over with its own reset and command
// instead of clocking a stream the device has dropped.
struct Interruption {
  const char* name;
  short (*call)(int session, unsigned char* stateBuffer, const std::array<std::uint8_t, 8>& rom);
};

const Interruption kInterruptions[] = {
    {"Search", [](int s, unsigned char* b, const auto&) { return LkSearch(s, b, 1, 1, 0xF0); }},
    {"Access", [](int s, unsigned char* b, const auto&) { return LkAccess(s, b); }},
    {"OverAccess", [](int s, unsigned char* b, const auto&) { return LkOverAccess(s, b); }},
    {"StrongAccess", [](int s, unsigned char* b, const auto&) { return LkStrongAccess(s, b); }},
    {"RomSet",
     [](int s, unsigned char* b, const auto& rom) {
       std::vector<short> elements(rom.begin(), rom.end());
       return LkRom(s, b, elements.data());
     }},
    {"SearchStateRestored",
     [](int s, unsigned char* b, const auto&) {
       unsigned char record[VESK_SEARCH_STATE_SIZE] = {};
       LkSearchState(s, b, 1, record);
       return LkSearchState(s, b, 0, record);
     }},
};

class InterruptedStream : public Simulated, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedStream, NextPageIsReadWithItsOwnReset) {
  Use(kKind4.family);
  SetMemory(VSIM_AREA_DATA, 0, PacketImage(0, {1, 2, 3}));
  SetMemory(VSIM_AREA_DATA, 32, PacketImage(1, {4, 5}));
  bus.block().setSequentialRead(1);
  Bytes read;
  ASSERT_EQ(Read(0, &read), 3);
  GetParam().call(s(), b(), bus.DeviceRom(device));
  // Overdrive selections leave the port and device at overdrive: back to normal
  // speed, as the next normal-speed selection expects.
  LkVantorCom(s(), 0, 0);
  bus.ResetCounters();
  ASSERT_EQ(Read(1, &read), 2);
  EXPECT_EQ(read, (Bytes{4, 5}));
  EXPECT_EQ(bus.Counters().resets_normal, 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, InterruptedStream, ::testing::ValuesIn(kInterruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what writing costs -----------------------------------------------------------------------

struct WriteCost {
  KindFamily kind;
  std::uint64_t resets;
  std::uint64_t touchBytes;  // for a one-page packet of 3 data bytes (image of 6)
  std::uint64_t levelHolds;
};

class WritingCosts : public Simulated, public ::testing::WithParamInterface<WriteCost> {};

TEST_P(WritingCosts, WhatThePageWritingTableListsAndNothingMore) {
  Use(GetParam().kind.family);
  ASSERT_EQ(Write(0, {1, 2, 3}), 3);
  const VsimCounters c = bus.Counters();
  EXPECT_EQ(c.resets_normal + c.resets_overdrive, GetParam().resets);
  EXPECT_EQ(c.touch_bytes, GetParam().touchBytes);
  EXPECT_EQ(c.level_holds, GetParam().levelHolds);
  EXPECT_EQ(c.copies_completed, 1u);
}

// n = 6: kind 1 and 6 write 12 + n, read back 13 + n, copy 14; kind 5 writes 11 + n,
// reads back 11 + n, reads the scratchpad 43, copies 11, reads the page 43; kind 7
// writes 46 and copies 13 + 1; kind 8 writes 46 and copies 17; kind 10 selects 9,
// erases 5, writes 46 and copies 17.
INSTANTIATE_TEST_SUITE_P(Kinds, WritingCosts,
                         ::testing::Values(WriteCost{kKind1, 3, 51, 0}, WriteCost{kKind6, 3, 51, 0},
                                           WriteCost{kKind5, 5, 131, 1}, WriteCost{kKind7, 2, 60, 1},
                                           WriteCost{kKind8, 2, 63, 0}, WriteCost{kKind10, 3, 77, 0}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind.kind); });

// ---- EPROM kinds: programmed and read back -----------------------------------------------------

class ProgrammedPacket : public Simulated, public ::testing::WithParamInterface<KindFamily> {};

TEST_P(ProgrammedPacket, ReadsBackThroughThePacketReader) {
  Use(GetParam().family);
  const Bytes data = Pattern(40, 9);
  const Bytes image = PacketImage(1, data);
  short group = 8;
  ASSERT_EQ(Program(32, Bytes(image.begin(), image.begin() + 43), &group), 43);
  EXPECT_EQ(group, 8);
  Bytes read;
  EXPECT_EQ(Read(1, &read), 40);
  EXPECT_EQ(read, data);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgrammedPacket, ::testing::Values(kKind2, kKind3, kKind4),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

struct SlowCase {
  int bitsPerPulse;
  short groupAfter;
};

class SlowEprom : public Simulated, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowEprom, GroupSizeHalvesToWhatTheDeviceTakes) {
  Use(kKind3.family);
  VsimFault slow{};
  slow.kind = VSIM_FAULT_SLOW_PROGRAM;
  slow.device = device;
  slow.value = GetParam().bitsPerPulse;
  bus.SetFault(slow);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 70, 0, &group, 0), 1);
  EXPECT_EQ(group, GetParam().groupAfter);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 70, 1), Bytes{0x00});
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowEprom,
                         ::testing::Values(SlowCase{8, 8}, SlowCase{4, 4}, SlowCase{2, 2}, SlowCase{1, 2}),
                         [](const auto& info) { return "BitsPerPulse" + std::to_string(info.param.bitsPerPulse); });

TEST_F(Simulated, StuckByteUsesUpTheTries) {
  Use(kKind3.family);
  VsimFault stuck{};
  stuck.kind = VSIM_FAULT_STUCK_BYTE;
  stuck.device = device;
  stuck.value = 12;
  bus.SetFault(stuck);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 12, 0, &group, 0), -4);
  EXPECT_EQ(group, 2);
  // Two pulses halve the group, then 7 at group size 2 before the limit.
  EXPECT_EQ(bus.Counters().program_pulses, 9u);
}

// A protected page (its bit programmed to 0 in status memory) takes no pulse: the
// byte uses up the tries and stays blank, while the page beside it programs.
struct ProtectionCase {
  KindFamily kind;
  int protectionByte;  // status byte holding the protection bit
  int bit;
  int statusFlag;      // 1: the protected byte is in status memory
  int protectedAddress;
  int freeAddress;
};

class Protection : public Simulated, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(Protection, AProtectedByteTakesNoPulse) {
  const ProtectionCase& c = GetParam();
  Use(c.kind.family);
  SetMemory(VSIM_AREA_STATUS, c.protectionByte, {0xFF & ~(1 << c.bit)});
  const int area = c.statusFlag ? VSIM_AREA_STATUS : VSIM_AREA_DATA;
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x5A, static_cast<short>(c.protectedAddress), static_cast<short>(c.statusFlag),
                          &group, 0),
            -4);
  EXPECT_EQ(Memory(area, c.protectedAddress, 1), Bytes{0xFF});
  group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x5A, static_cast<short>(c.freeAddress), static_cast<short>(c.statusFlag), &group,
                          0),
            1);
  EXPECT_EQ(Memory(area, c.freeAddress, 1), Bytes{0x5A});
}

INSTANTIATE_TEST_SUITE_P(Cases, Protection,
                         ::testing::Values(ProtectionCase{kKind2, 0, 1, 0, 32 + 5, 64 + 5},
                                           ProtectionCase{kKind4, 0, 3, 0, 96, 0},
                                           ProtectionCase{kKind3, 1, 2, 0, 10 * 32 + 1, 9 * 32 + 1},
                                           ProtectionCase{kKind3, 32 + 1, 2, 1, 256 + 10, 256 + 9}),
                         [](const auto& info) {
                           return "kind" + std::to_string(info.param.kind.kind) +
                                  (info.param.statusFlag ? "Redirection" : "Page");
                         });

struct KeepZerosCase {
  const char* name;
  short keepZeros;
  short result;
  int after;
};

class KeepZeros : public Simulated, public ::testing::WithParamInterface<KeepZerosCase> {};

// The first pass programs bit 0 (the pattern starts at 0xFF); the 0 in bit 7 shows in
// the read-back, and without the flag the next pass refuses the byte, bit 0 staying
// programmed.
TEST_P(KeepZeros, ZeroOnTheDeviceWhereTheValueHasAOne) {
  Use(kKind3.family);
  SetMemory(VSIM_AREA_DATA, 3, {0x7F});
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0xFE, 3, 0, &group, GetParam().keepZeros), GetParam().result);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 3, 1), Bytes{GetParam().after});
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepZeros,
                         ::testing::Values(KeepZerosCase{"Kept", 1, 1, 0x7E}, KeepZerosCase{"Refused", 0, -11, 0x7E}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulated, ProgrammingBoundsOfDataAndStatusMemory) {
  Use(kKind2.family);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0xF0, 128, 0, &group, 0), -6);
  EXPECT_EQ(LkProgramByte(s(), b(), 0xF0, 20, 1, &group, 0), -6);
  unsigned char data[4096] = {};
  EXPECT_EQ(LkProgramBlock(s(), b(), data, 4096, 0, &group), -8);
  EXPECT_EQ(LkProgramBlock(s(), b(), data, 2, 127, &group), -6);
  EXPECT_EQ(BusTraffic(bus.Counters()), 0u);
  EXPECT_EQ(LkProgramByte(s(), b(), 0xF0, 127, 0, &group, 0), 1);
  EXPECT_EQ(LkProgramByte(s(), b(), 0xF0, 7, 1, &group, 0), 1);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 127, 1), Bytes{0xF0});
  EXPECT_EQ(Memory(VSIM_AREA_STATUS, 7, 1), Bytes{0xF0});
}

TEST_F(Simulated, Kind2ZeroIsReadBack) {
  Use(kKind2.family);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 33, 0, &group, 0), 1);
  EXPECT_EQ(Memory(VSIM_AREA_DATA, 33, 1), Bytes{0x00});
  // The programming command, then the read-back of page 1.
  EXPECT_EQ(bus.Counters().resets_normal, 2u);
}

// ---- redirections ------------------------------------------------------------------------------

TEST_F(Simulated, Kind2RedirectionIsLookedUpInStatusMemory) {
  Use(kKind2.family);
  short group = 8;
  // Page 2 redirected to page 3: status byte 1 + 2 holds the one's complement.
  ASSERT_EQ(LkProgramByte(s(), b(), static_cast<short>(~3 & 0xFF), 3, 1, &group, 0), 1);
  Bytes read;
  std::vector<unsigned char> buffer(64, 0);
  EXPECT_EQ(LkReadPacket(s(), b(), 2, buffer.data(), 64), -10);
  EXPECT_EQ(buffer[0], 3);
}

// ---- devices that answer garbage ---------------------------------------------------------------

constexpr unsigned char kGuard = 0xA5;

// Every routine on a device of the kind, each into a buffer of exactly the room it
// may fill followed by guard bytes: each call ends with a result within its
// bounds and nothing written past the room. Writing and programming fail when
// every exchange is garbled; a garbled device CRC alone leaves the kinds whose
// writes carry none able to write.
void EveryRoutineStaysInBounds(int session, unsigned char* stateBuffer, const KindFamily& kind, bool writesFail) {
  constexpr int kLimit = 29;
  std::vector<unsigned char> packet(kLimit + 64, kGuard);
  const short read = LkReadPacket(session, stateBuffer, 0, packet.data(), kLimit);
  EXPECT_LE(read, kLimit);
  EXPECT_TRUE(std::all_of(packet.begin() + kLimit, packet.end(), [](unsigned char c) { return c == kGuard; }));

  for (short mode : {0, 1}) {
    std::vector<unsigned char> page(32 + 64, kGuard);
    EXPECT_LE(LkExtendedReadPage(session, stateBuffer, 0, page.data(), mode), 32);
    EXPECT_TRUE(std::all_of(page.begin() + 32, page.end(), [](unsigned char c) { return c == kGuard; }));
  }
  std::vector<unsigned char> data(kLimit, 0x3C);
  const short written = LkWritePacket(session, stateBuffer, 0, data.data(), kLimit);
  short group = 8;
  const short programmed = LkProgramBlock(session, stateBuffer, data.data(), 8, 0, &group);
  EXPECT_LE(written, kLimit);
  EXPECT_LE(programmed, 1);
  if (writesFail) {
    EXPECT_LT(written, 1) << "kind " << kind.kind;
    EXPECT_LT(programmed, 1) << "kind " << kind.kind;
  }
}

class Garbage : public Simulated, public ::testing::WithParamInterface<KindFamily> {};

TEST_P(Garbage, RandomSlotsGiveFailuresInBounds) {
  Use(GetParam().family);
  VsimFault noise{};
  noise.kind = VSIM_FAULT_FLIP_RATE;
  noise.value = 500000;  // every slot a coin toss
  noise.seed = 0x5EED;
  bus.SetFault(noise);
  EveryRoutineStaysInBounds(s(), b(), GetParam(), true);
}

TEST_P(Garbage, ACrcThatNeverMatchesEndsEveryRoutine) {
  Use(GetParam().family);
  VsimFault inverted{};
  inverted.kind = VSIM_FAULT_CORRUPT_CRC;
  inverted.device = device;
  bus.SetFault(inverted);
  EveryRoutineStaysInBounds(s(), b(), GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Garbage,
                         ::testing::Values(kKind1, kKind2, kKind3, kKind4, kKind5, kKind6, kKind7, kKind8, kKind9,
                                           kKind10),
                         [](const auto& info) { return "kind" + std::to_string(info.param.kind); });

TEST_F(Simulated, LengthBytes255And255AreRefused) {
  Use(kKind1.family);
  SetMemory(VSIM_AREA_DATA, 0, Bytes(64, 0xFF));
  Bytes read;
  EXPECT_EQ(Read(0, &read), -4);
  // A blank EPROM reads the same way.
  Use(kKind3.family, 0x2002);
  EXPECT_EQ(Read(0, &read), -4);
}

}  // namespace
