// The library's own memory routines on the scripted test driver: the exact bytes
// they send, what they refuse before touching the bus, and the port state they
// leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bus/memory/memory_script.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"

namespace {

using vesk::testing::Bytes;
using vesk::testing::Concat;
using vesk::testing::Crc16Answer;
using vesk::testing::Crc8Answer;
using vesk::testing::MakeRom;
using vesk::testing::MatchRom;
using vesk::testing::MemoryScript;
using vesk::testing::PacketImage;
using vesk::testing::Rom;

constexpr std::uint8_t kKind1Family = 0x04;         // 16 pages, not overdrive-capable
constexpr std::uint8_t kKind2Family = 0x09;         // 4 pages, one status page, overdrive-capable
constexpr std::uint8_t kKind3Family = 0x13;         // 16 pages, 34 status pages, not overdrive-capable
// Kind 3 as well, but able to run at overdrive, which the overdrive selection test needs.
constexpr std::uint8_t kKind3OverdriveFamily = 0x0B;
// Its pages run up to 255, so a packet of 509 bytes is refused for its length and not for want of
// room.
constexpr std::uint8_t kKind8Family = 0x21;
constexpr std::uint8_t kKind9Family = 0x20;  // read in eight-byte pages, never written

// Mostly used with 0xFF, the byte sent while the device is being read.
Bytes Fill(int value, int count) { return Bytes(static_cast<std::size_t>(count), value); }
// There is no range check: from + count must not exceed the size of the bytes.
Bytes Slice(const Bytes& bytes, int from, int count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

int Resets(const std::vector<vesk::testing::DriverCall>& traffic) {
  return static_cast<int>(std::count_if(traffic.begin(), traffic.end(),
                                        [](const auto& c) { return c.name == "LkTouchReset"; }));
}

using Memory = MemoryScript;

// ---- the selection the block carries decides the exchange ---------------------------

// What LkAccess exchanges when it selects at overdrive: 0x69 and the ROM number,
// then the read-ROM confirmation.
Bytes OverdriveAccessAnswers(const Rom& rom) {
  // These are 18 answers: 0x69 and the eight ROM bytes as echoes, the echo of 0x33, and the eight
  // ROM bytes that the device sends itself.
  Bytes romBytes(rom.begin(), rom.end());
  return Concat({{0x69}, romBytes, {0x33}, romBytes});
}

TEST_F(Memory, StatusWriteAfterOverdriveAccessIsStreamedWithoutAReset) {
  const Rom rom = MakeRom(kKind3OverdriveFamily, 0x1234);
  MakeCurrent(rom);
  // With this flag set, LkAccess selects at overdrive. The block then starts with the command and
  // not with 0x55 and the ROM number.
  bus.block().setAutoOverdrive(1);
  // The command 0x55 (write status memory) heads the block once LkAccess has
  // selected the device; a reset here would abandon the selection.
  const Bytes command = {0x55, 0x03, 0x00, 0x00};
  Answer(Concat({OverdriveAccessAnswers(rom), command, Crc16Answer(command), {0x00}}));
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 3, 1, &group, 0), 1);

  const auto traffic = Traffic();
  EXPECT_EQ(Resets(traffic), 2);  // the overdrive selection and its read-ROM check only
  // After the second reset come 0x33 and eight reads of the ROM number, the command without
  // another selection, two reads for its CRC-16 and one for the programmed byte.
  EXPECT_EQ(SentSinceLastReset(), Concat({{0x33}, Fill(0xFF, 8), command, {0xFF, 0xFF}, {0xFF}}));
  EXPECT_EQ(bus.Count("LkProgramPulse"), 1);
}

TEST_F(Memory, ContinuedPassWithPattern0x55IsStreamedWithoutAReset) {
  const Rom rom = MakeRom(kKind3Family, 0x77);
  MakeCurrent(rom);
  // Only the first pass carries a command and an address, here 0x20; the following byte is sent on
  // its own.
  const Bytes first = {0x0F, 0x20, 0x00, 0x00};
  Answer(Concat({MatchRom(rom), first, Crc16Answer(first), {0x00}}));
  // The device moved on to address 0x21: its CRC covers that address and the byte.
  Answer(Concat({{0x55}, Crc16Answer({0x55}, 0x21), {0x55}}));
  unsigned char data[] = {0x00, 0x55};
  short group = 8;
  EXPECT_EQ(LkProgramBlock(s(), b(), data, 2, 0x20, &group), 2);

  EXPECT_EQ(Resets(Traffic()), 1);
  // The first pass is the selection, four command bytes and three reads; the second is the data
  // byte and three reads.
  EXPECT_EQ(bus.BytesSent(), Concat({MatchRom(rom), first, {0xFF, 0xFF, 0xFF}, {0x55, 0xFF, 0xFF, 0xFF}}));
  // With a group size of 8, the zeros of one byte are programmed in a single pulse, so two bytes
  // take two.
  EXPECT_EQ(bus.Count("LkProgramPulse"), 2);
}

// ---- refusals before any bus traffic ------------------------------------------------

struct Refusal {
  const char* name;
  std::uint8_t family;
  std::function<short(int, unsigned char*)> call;
  short expected;
};

class RefusedBeforeTheBus : public MemoryScript, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedBeforeTheBus, AnswersAndSendsNothing) {
  const Refusal& c = GetParam();
  const Rom rom = MakeRom(c.family, 0x42);
  MakeCurrent(rom);
  // An open program job for this very device lets an EPROM pass the write check.
  vesk::SetProgramJobFlag(b(), 1);
  // The open job counts only for the device whose ROM number it holds, so the current ROM number
  // is copied in. It is set for each case, which means that the -9 expected for an EPROM holds
  // with a job open too.
  std::copy(rom.begin(), rom.end(), vesk::GetJobArea(s(), b()).jobDevice());
  EXPECT_EQ(c.call(s(), b()), c.expected);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Traffic().empty()) << Traffic().front().name;
}

// At namespace scope, so that the lambdas in the table can use it without a capture. The 4096-byte
// case asks for more than its 600 bytes, which works only because the length is refused before the
// data is read.
unsigned char g_buffer[600];
short g_group = 8;

// The numbers sit on the limits. Page 15 with 30 bytes needs a length byte, the data and two CRC
// bytes, 33 in a page of 32. Sixteen pages end at address 511, so 512 is refused, as are two bytes
// from 511. The 34 status pages are 0 to 33. Page -256 has a low byte of 0, so a check made after
// cutting it to a byte would let it through.
const Refusal kRefusals[] = {
    {"WritePacketNegativePage", kKind1Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, -256, g_buffer, 3); }, -6},
    {"WritePacketNegativeLength", kKind1Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 0, g_buffer, -1); }, -6},
    {"WritePacketLength509", kKind8Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 0, g_buffer, 509); }, -6},
    {"WritePacketPastTheLastPage", kKind1Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 15, g_buffer, 30); }, -6},
    {"WritePacketOnEprom", kKind3Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 0, g_buffer, 3); }, -9},
    {"WritePacketNullData", kKind1Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 0, nullptr, 3); }, VESK_NO_SESSION},
    {"ReadPageBadMode", kKind3Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 0, g_buffer, 2); }, -9},
    {"ReadPageNegativePage", kKind3Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, -1, g_buffer, 0); }, -4},
    {"ReadPageBeyondTheStatusPages", kKind3Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 34, g_buffer, 1); }, -4},
    {"ReadPageKind1", kKind1Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 0, g_buffer, 0); }, -9},
    {"ReadPageNullBuffer", kKind3Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 0, nullptr, 0); }, VESK_NO_SESSION},
    {"ReadPacketNegativePage", kKind1Family, [](int s, unsigned char* b) { return LkReadPacket(s, b, -1, g_buffer, 508); }, -4},
    {"ReadPacketBeyondTheLastPage", kKind1Family, [](int s, unsigned char* b) { return LkReadPacket(s, b, 16, g_buffer, 508); }, -4},
    {"ReadPacketNullBuffer", kKind1Family, [](int s, unsigned char* b) { return LkReadPacket(s, b, 0, nullptr, 508); }, VESK_NO_SESSION},
    // The checks run in order: the device (and what its kind allows) before the
    // packet's bounds, and a page beyond the device before a mode it does not read.
    {"WritePacketOnEpromNegativePage", kKind3Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, -256, g_buffer, 3); }, -9},
    {"WritePacketNotWritableNegativeLength", kKind9Family, [](int s, unsigned char* b) { return LkWritePacket(s, b, 0, g_buffer, -1); }, -9},
    {"ReadPageBadModeBeyondTheLastPage", kKind3Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 16, g_buffer, 2); }, -4},
    {"ReadPageStatusOfKind8BeyondPage255", kKind8Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 256, g_buffer, 1); }, -4},
    {"ReadPageKind1BeyondTheLastPage", kKind1Family, [](int s, unsigned char* b) { return LkExtendedReadPage(s, b, 99, g_buffer, 0); }, -9},
    {"ProgramByteNegativeAddress", kKind3Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, -1, 0, &g_group, 0); }, -6},
    {"ProgramByteEndOfData", kKind3Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, 512, 0, &g_group, 0); }, -6},
    {"ProgramByteKind2StatusAddress20", kKind2Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, 20, 1, &g_group, 0); }, -6},
    {"ProgramByteKind2StatusAddress8", kKind2Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, 8, 1, &g_group, 0); }, -6},
    {"ProgramByteNotEprom", kKind1Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, 0, 0, &g_group, 0); }, -9},
    {"ProgramByteNullGroupSize", kKind3Family, [](int s, unsigned char* b) { return LkProgramByte(s, b, 0, 0, 0, nullptr, 0); }, VESK_NO_SESSION},
    {"ProgramBlockLengthZero", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, g_buffer, 0, 0, &g_group); }, 0},
    {"ProgramBlockNegativeLength", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, g_buffer, -1, 0, &g_group); }, -8},
    {"ProgramBlockLength4096", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, g_buffer, 4096, 0, &g_group); }, -8},
    {"ProgramBlockNegativeAddress", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, g_buffer, 4, -4, &g_group); }, -6},
    {"ProgramBlockPastTheEnd", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, g_buffer, 2, 511, &g_group); }, -6},
    {"ProgramBlockNullData", kKind3Family, [](int s, unsigned char* b) { return LkProgramBlock(s, b, nullptr, 2, 0, &g_group); }, VESK_NO_SESSION},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBeforeTheBus, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The other arguments are valid, so the null state buffer alone accounts for the result.
TEST_F(Memory, NullStateBufferIsANoBufferResult) {
  unsigned char buffer[40];
  short group = 8;
  EXPECT_EQ(LkExtendedReadPage(s(), nullptr, 0, buffer, 0), VESK_NO_SESSION);
  EXPECT_EQ(LkReadPacket(s(), nullptr, 0, buffer, 29), VESK_NO_SESSION);
  EXPECT_EQ(LkWritePacket(s(), nullptr, 0, buffer, 3), VESK_NO_SESSION);
  EXPECT_EQ(LkProgramByte(s(), nullptr, 0, 0, 0, &group, 0), VESK_NO_SESSION);
  EXPECT_EQ(LkProgramBlock(s(), nullptr, buffer, 1, 0, &group), VESK_NO_SESSION);
  EXPECT_TRUE(Traffic().empty());
}

// ---- keep-zeros ---------------------------------------------------------------------

// Pass 1 sends 0xFE; the device reads back 0x7F (bit 0 not programmed, bit 7
// already 0), so the group size halves and a second pass follows.
TEST_F(Memory, KeepZerosNeverSendsAZeroWhereTheValueHasAOne) {
  const Rom rom = MakeRom(kKind3Family, 0x99);
  MakeCurrent(rom);
  const Bytes pass = {0x0F, 0x05, 0x00, 0xFE};
  Answer(Concat({MatchRom(rom), pass, Crc16Answer(pass), {0x7F}}));
  // The second pass repeats the same byte and the device now shows 0x7E: bit 0 is programmed, and
  // the zero at bit 7 is tolerated because the last argument is 1.
  Answer(Concat({MatchRom(rom), pass, Crc16Answer(pass), {0x7E}}));
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0xFE, 5, 0, &group, 1), 1);
  // The caller's variable is changed: the halved size is handed back and can be used for the next
  // byte.
  EXPECT_EQ(group, 4);
  const Bytes onePass = Concat({MatchRom(rom), pass, {0xFF, 0xFF, 0xFF}});
  // Both passes carry 0xFE. Sending 0x7E, the value merged with what the device holds, would
  // program bit 7, where the caller asked for a one.
  EXPECT_EQ(bus.BytesSent(), Concat({onePass, onePass}));
}

TEST_F(Memory, WithoutKeepZerosAZeroWhereTheValueHasAOneIsRefused) {
  const Rom rom = MakeRom(kKind3Family, 0x99);
  MakeCurrent(rom);
  const Bytes pass = {0x0F, 0x05, 0x00, 0xFE};
  Answer(Concat({MatchRom(rom), pass, Crc16Answer(pass), {0x7F}}));
  short group = 8;
  // The same answer of 0x7F as in the test above, but the last argument is 0: the zero at bit 7
  // ends the call after one pulse instead of leading to a second pass.
  EXPECT_EQ(LkProgramByte(s(), b(), 0xFE, 5, 0, &group, 0), -11);
  EXPECT_EQ(bus.Count("LkProgramPulse"), 1);
}

TEST_F(Memory, GroupSizeOutsideTwoFourEightIsTakenAsTwo) {
  const Rom rom = MakeRom(kKind3Family, 0x3);
  MakeCurrent(rom);
  // Value 0xFC: bits 0 and 1 in one pulse of group size 2.
  const Bytes pass = {0x0F, 0x00, 0x00, 0xFC};
  Answer(Concat({MatchRom(rom), pass, Crc16Answer(pass), {0xFC}}));
  short group = 3;
  EXPECT_EQ(LkProgramByte(s(), b(), 0xFC, 0, 0, &group, 0), 1);
  // The size actually used replaces the caller's 3.
  EXPECT_EQ(group, 2);
}

// ---- kind-2 programming ---------------------------------------------------------------

TEST_F(Memory, Kind2ZeroThatDidNotProgramIsFoundByTheReadBack) {
  const Rom rom = MakeRom(0x11, 0x5);  // kind 2, not overdrive-capable
  MakeCurrent(rom);
  // Address 0x21 is byte 1 of page 1. A kind-2 device secures the command with a CRC-8, where kind
  // 3 uses a CRC-16.
  const Bytes pass = {0x0F, 0x21, 0x00, 0x00};
  // The byte read straight after the pulse is 0x00 and looks right; only the page read that
  // follows exposes the fault.
  Answer(Concat({MatchRom(rom), pass, Crc8Answer(pass), {0x00}}));
  // The read-back of page 1 shows byte 1 still at 0x01.
  const Bytes header = {0xC3, 0x20, 0x00};
  Bytes page = Fill(0x00, 32);
  page[1] = 0x01;
  Answer(Concat({MatchRom(rom), header, Crc8Answer(header), page, Crc8Answer(page)}));
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 0x21, 0, &group, 0), -4);
  // The last block is the read-back: selection, page command, and 34 reads for the header's CRC-8,
  // 32 data bytes and the page's CRC-8.
  EXPECT_EQ(SentSinceLastReset(), Concat({MatchRom(rom), header, Fill(0xFF, 34)}));
}

// ---- page reads -------------------------------------------------------------------------

TEST_F(Memory, Kind2DataPageHasByte32Cleared) {
  const Rom rom = MakeRom(0x11, 0x6);
  MakeCurrent(rom);
  const Bytes header = {0xC3, 0x20, 0x00};
  const Bytes page = Fill(0x3C, 32);
  Answer(Concat({MatchRom(rom), header, Crc8Answer(header), page, Crc8Answer(page)}));
  // The result is 32, yet a 33rd byte is written, so a caller's buffer needs room for it. The 0xEE
  // filling shows that the zero was stored and was not there before.
  std::vector<unsigned char> buffer(33, 0xEE);
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 1, buffer.data(), 0), 32);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 32), page);
  EXPECT_EQ(buffer[32], 0);
}

// The redirection byte as the device sends it, and the value expected in byte 32 of the buffer.
struct RedirectionCase {
  const char* name;
  int redirection;
  int byte32;
};

class Kind3DataPage : public MemoryScript, public ::testing::WithParamInterface<RedirectionCase> {};

TEST_P(Kind3DataPage, Byte32HoldsTheReplacementPage) {
  const Rom rom = MakeRom(kKind3Family, 0x7);
  MakeCurrent(rom);
  // Page 2 starts at address 0x40. The fourth byte is the device's own answer and not an echo, but
  // it is covered by the header's CRC-16.
  const Bytes header = {0xA5, 0x40, 0x00, GetParam().redirection};
  const Bytes page = Fill(0x11, 32);
  Answer(Concat({MatchRom(rom), header, Crc16Answer(header), page, Crc16Answer(page)}));
  std::vector<unsigned char> buffer(33, 0xEE);
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 2, buffer.data(), 0), 32);
  // The device sends the page number complemented: 0xF6 stands for page 9, and 0xFF, whose
  // complement is 0, for no redirection.
  EXPECT_EQ(buffer[32], GetParam().byte32);
}

INSTANTIATE_TEST_SUITE_P(Cases, Kind3DataPage,
                         ::testing::Values(RedirectionCase{"NotRedirected", 0xFF, 0},
                                           RedirectionCase{"RedirectedToPage9", 0xF6, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Memory, Kind8ReadsPagesUpTo255) {
  const Rom rom = MakeRom(kKind8Family, 0x8);
  MakeCurrent(rom);
  // Page 255 starts at 255 * 32 = 8160 = 0x1FE0, sent low byte first.
  const Bytes command = {0xA5, 0xE0, 0x1F};
  const Bytes page = Fill(0x5A, 32);
  // Kind 8 sends no redirection byte and no CRC after the header; one CRC-16 covers the command,
  // the address and the data together.
  Answer(Concat({MatchRom(rom), command, page, Crc16Answer(Concat({command, page}))}));
  unsigned char buffer[40];
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 255, buffer, 0), 32);
  // Clears the traffic of the successful read, so that the last check speaks for page 256 alone.
  bus.ClearLog();
  EXPECT_EQ(LkExtendedReadPage(s(), b(), 256, buffer, 0), -4);
  EXPECT_TRUE(Traffic().empty());
}

// ---- packets: limits, continuation ----------------------------------------------------------

TEST_F(Memory, PacketLongerThanTheLimitIsRefusedBeforeAByteIsStored) {
  const Rom rom = MakeRom(kKind1Family, 0x9);
  MakeCurrent(rom);
  const Bytes image = PacketImage(0, Fill(0x44, 10));
  Answer(Concat({MatchRom(rom), {0xF0, 0x00, 0x00}, image}));
  // The buffer is exactly as long as the limit of 4, while the packet announces 10 bytes. The
  // length byte must be judged before any data is copied, and the untouched 0xEE bytes show that.
  std::vector<unsigned char> buffer(4, 0xEE);
  EXPECT_EQ(LkReadPacket(s(), b(), 0, buffer.data(), 4), -5);
  EXPECT_EQ(buffer, std::vector<unsigned char>(4, 0xEE));
}

// One kind-3 page as the device streams it: redirection byte and its CRC-16
// (covering the command and address on the first page of a command), the data
// and their CRC-16.
Bytes Kind3Page(const Bytes& data, const Bytes& command = {}) {
  // The command goes into the CRC but not into the result; a caller that starts with a command
  // queues its echo separately. A 32-byte page gives 37 bytes: one for redirection, two of CRC,
  // the data and two more of CRC.
  const Bytes header = Concat({command, {0xFF}});
  return Concat({{0xFF}, Crc16Answer(header), data, Crc16Answer(data)});
}

// Sets up a kind-3 device with sequential reading on, so that a read of the page after the last
// one may go on without a new command.
class Kind3Stream : public MemoryScript {
 protected:
  void SetUp() override {
    // Must come first: it starts the bus that the next two lines use.
    MemoryScript::SetUp();
    MakeCurrent(rom);
    bus.block().setSequentialRead(1);
  }
  // Reads the one-page packet at the page, from a new command.
  void ReadWithCommand(int page, const Bytes& data) {
    // A page is 32 bytes, so the low address byte is page * 32 cut to eight bits and the high byte
    // is page / 8. Page 1 gives 0x20, 0x00.
    const Bytes command = {0xA5, (page * 32) & 0xFF, page >> 3};
    // Only the first page of the image is queued, so the data may be at most 29 bytes long: one
    // length byte and two CRC bytes fill the rest.
    Answer(Concat({MatchRom(rom), command, Kind3Page(Slice(PacketImage(page, data), 0, 32), command)}));
    unsigned char buffer[64];
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(LkReadPacket(s(), b(), static_cast<short>(page), buffer, 64), static_cast<short>(data.size()));
  }
  const Rom rom = MakeRom(kKind3Family, 0xAB);
};

TEST_F(Kind3Stream, NextPageIsClockedWithoutResetOrCommand) {
  ReadWithCommand(0, {1, 2, 3});
  EXPECT_EQ(bus.block().lastReadPage(), 0);
  bus.ClearLog();
  // Neither selection nor command is answered here, because none is expected; the header CRC
  // covers the redirection byte alone.
  Answer(Kind3Page(Slice(PacketImage(1, {4, 5}), 0, 32)));
  unsigned char buffer[64];
  EXPECT_EQ(LkReadPacket(s(), b(), 1, buffer, 64), 2);
  EXPECT_EQ(Resets(Traffic()), 0);
  // The 37 reads are the whole page: redirection byte, its CRC, 32 data bytes and their CRC.
  EXPECT_EQ(bus.BytesSent(), Fill(0xFF, 37));
  EXPECT_EQ(bus.block().lastReadPage(), 1);
}

TEST_F(Kind3Stream, FailedContinuationEndsTheStreamAndTheRetryStartsAgain) {
  ReadWithCommand(0, {1, 2, 3});
  Bytes bad = Kind3Page(Slice(PacketImage(1, {4, 5}), 0, 32));
  // Index 10 is byte 7 of the page, after three header bytes. The packet takes up only bytes 0 to
  // 4, so the flipped byte is padding: the packet's own CRC would still hold, and only the page
  // CRC notices.
  bad[10] ^= 0x01;  // a data byte flipped: the page CRC fails
  Answer(bad);
  unsigned char buffer[64];
  EXPECT_EQ(LkReadPacket(s(), b(), 1, buffer, 64), -7);
  // 0xFF means that no stream is open. Had page 0 or 1 been left here, the retry might continue a
  // stream whose position is no longer reliable.
  EXPECT_EQ(bus.block().lastReadPage(), 0xFF);
  bus.ClearLog();
  ReadWithCommand(1, {4, 5});
  EXPECT_EQ(Resets(Traffic()), 1);
  // Nine bytes of selection come first, then the read command with the address of page 1.
  EXPECT_EQ(Slice(bus.BytesSent(), 9, 3), (Bytes{0xA5, 0x20, 0x00}));
}

TEST_F(Kind3Stream, WithoutTheSequentialFlagANewCommandIsSent) {
  ReadWithCommand(0, {1, 2, 3});
  // Page 1 still follows the last page read; the flag alone now forces the reset and the new
  // command.
  bus.block().setSequentialRead(0);
  bus.ClearLog();
  ReadWithCommand(1, {4});
  EXPECT_EQ(Resets(Traffic()), 1);
}

// Every other command on the port ends the read stream.
struct StreamEnder {
  const char* name;
  std::function<void(int, unsigned char*)> call;
};

class EndsTheReadStream : public Kind3Stream, public ::testing::WithParamInterface<StreamEnder> {};

TEST_P(EndsTheReadStream, LastReadPageIsCleared) {
  ReadWithCommand(0, {1, 2, 3});
  // Makes sure that a stream is open; otherwise the 0xFF below would prove nothing.
  ASSERT_EQ(bus.block().lastReadPage(), 0);
  GetParam().call(s(), b());  // the echoing driver fails each of them after the selection
  EXPECT_EQ(bus.block().lastReadPage(), 0xFF);
  bus.ClearLog();
  // Page 1 would have continued the stream after page 0. The single reset shows that it was
  // started again instead.
  ReadWithCommand(1, {4});
  EXPECT_EQ(Resets(Traffic()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndsTheReadStream,
    ::testing::Values(
        StreamEnder{"ReadPage", [](int s, unsigned char* b) { unsigned char buf[40]; LkExtendedReadPage(s, b, 3, buf, 0); }},
        StreamEnder{"ProgramByte", [](int s, unsigned char* b) { short g = 8; LkProgramByte(s, b, 0, 0, 0, &g, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
