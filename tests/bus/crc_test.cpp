// LkCRC and the running CRCs of a port.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus/crc.h"
#include "bus/crc_exports.h"
#include "bus/memory_selection.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"

namespace {

// One check value. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores. The expected value is an int because a CRC-16 such as 0xBB3D
// does not fit a positive short.
struct CrcCase {
  const char* name;
  std::vector<unsigned char> data;
  short seed;
  short mode;
  int expected;
};

// The terminating zero is left out: "abc" gives three bytes. With it, the check values would not
// match.
std::vector<unsigned char> Text(const char* text) { return {text, text + std::strlen(text)}; }

class LkCrcTest : public ::testing::TestWithParam<CrcCase> {};

TEST_P(LkCrcTest, GivesTheCheckValue) {
  // GetParam() returns a const reference; the copy gives LkCRC a pointer to data that is not
  // const.
  CrcCase c = GetParam();
  EXPECT_EQ(LkCRC(static_cast<short>(c.data.size()), c.data.data(), c.seed, c.mode), c.expected);
}

// The two ROM cases share this number: its first seven bytes must give the eighth, and all eight
// together must give zero.
const vesk::testing::Rom kRom = vesk::testing::MakeRom(0x0C, 0x0000'1234'5678'9ABCull);

// The residue case follows from the "abc" case: its CRC-16 is 0x9738, whose complement, low byte
// first, is 0xC7, 0x68. Running the CRC on over those two bytes ends at 0xB001 whatever the data
// were. The cases with empty data return their seed, cut to the low byte for the CRC-8.
INSTANTIATE_TEST_SUITE_P(
    CheckValues, LkCrcTest,
    ::testing::Values(CrcCase{"Crc8Digits", Text("123456789"), 0, VESK_CRC8, 0xA1},
                      CrcCase{"Crc16Digits", Text("123456789"), 0, VESK_CRC16, 0xBB3D},
                      CrcCase{"Crc16Abc", Text("abc"), 0, VESK_CRC16, 0x9738},
                      // The CRC-8 takes the seed's low byte only: 0x1234 starts from 0x34.
                      CrcCase{"Crc8SeedLowByte", Text("123456789"), 0x1234,
                              VESK_CRC8, vesk::crc::Crc8(reinterpret_cast<const std::uint8_t*>("123456789"), 9, 0x34)},
                      CrcCase{"Crc8EmptyGivesSeedLowByte", {}, 0x1234, VESK_CRC8, 0x34},
                      CrcCase{"Crc16EmptyGivesSeed", {}, 0x1234, VESK_CRC16, 0x1234},
                      CrcCase{"RomNumberGivesItsCrcByte", {kRom.begin(), kRom.begin() + 7}, 0, VESK_CRC8, kRom[7]},
                      CrcCase{"RomNumberWithCrcGivesZero", {kRom.begin(), kRom.end()}, 0, VESK_CRC8, 0},
                      CrcCase{"Crc16WithComplementGivesResidue", {'a', 'b', 'c', 0x38 ^ 0xFF, 0x97 ^ 0xFF}, 0, VESK_CRC16,
                              0xB001}),
    [](const auto& info) { return std::string(info.param.name); });

// The slice-by-8 runs against the byte-at-a-time reference: every length from 0 to
// 40 (whole slices, a tail, no slice at all), at every start offset within a slice
// (unaligned reads), from several seeds.
TEST(SliceByEight, AgreesWithTheByteAtATimeReference) {
  // The furthest byte read is at offset 7 plus length 40, that is 47 bytes in, so 64 are enough.
  std::vector<std::uint8_t> data(64);
  // The factor 151 is odd, so the 64 values all differ and a byte taken from the wrong place shows
  // up in the CRC.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 29);
  for (std::uint16_t seed : {0x0000, 0x00FF, 0xB001, 0xFFFF}) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t length = 0; length <= 40; ++length) {
        const std::uint8_t* run = data.data() + offset;
        ASSERT_EQ(vesk::crc::Crc16(run, length, seed), vesk::crc::Crc16ByteAtATime(run, length, seed))
            << "CRC-16, seed " << seed << ", offset " << offset << ", length " << length;
        // The CRC-8 sees only the low byte: 0xB001 starts it from 0x01, and both 0x00FF and 0xFFFF
        // start it from 0xFF.
        const auto seed8 = static_cast<std::uint8_t>(seed);
        ASSERT_EQ(vesk::crc::Crc8(run, length, seed8), vesk::crc::Crc8ByteAtATime(run, length, seed8))
            << "CRC-8, seed " << seed << ", offset " << offset << ", length " << length;
      }
    }
  }
}

TEST(LkCrc, BadModeIsRefusedWithoutReadingTheData) {
  // A null data pointer would crash a reader; mode 2 must not get that far.
  EXPECT_EQ(LkCRC(9, nullptr, 0, 2), -13);
  EXPECT_EQ(LkCRC(9, nullptr, 0, -1), -13);
}

// A negative length counts as no data. The seed comes back whole for the CRC-16 and as its low
// byte, 0x34, for the CRC-8.
TEST(LkCrc, NegativeLengthGivesTheSeed) {
  unsigned char data[] = {1, 2, 3};
  EXPECT_EQ(LkCRC(-5, data, 0x1234, VESK_CRC16), 0x1234);
  EXPECT_EQ(LkCRC(-5, data, 0x1234, VESK_CRC8), 0x34);
}

// Null data is refused only when there are bytes to read; with length 0 the pointer does not
// matter and the seed 7 is returned.
TEST(LkCrc, NullDataWithBytesAskedForIsANoBufferResult) {
  EXPECT_EQ(LkCRC(3, nullptr, 0, VESK_CRC8), VESK_NO_SESSION);
  EXPECT_EQ(LkCRC(3, nullptr, 0, VESK_CRC16), VESK_NO_SESSION);
  EXPECT_EQ(LkCRC(0, nullptr, 7, VESK_CRC8), 7);
}

constexpr int kSession = 0x31;  // port type 3, port number 1

// The zeroed buffer makes both CRCs start from 0. They are fed in turn to show that neither
// disturbs the other, and the last value returned must equal the one kept in the port block.
TEST(RunningCrc, AccumulatesInThePortBlock) {
  std::vector<unsigned char> buffer(VESK_STATE_BUFFER_SIZE, 0);
  const auto digits = Text("123456789");
  std::uint8_t crc8 = 0;
  std::uint16_t crc16 = 0;
  for (unsigned char b : digits) {
    crc8 = vesk::RunningCrc8(kSession, buffer.data(), b);
    crc16 = vesk::RunningCrc16(kSession, buffer.data(), b);
  }
  EXPECT_EQ(crc8, 0xA1);
  EXPECT_EQ(crc16, 0xBB3D);
  const auto block = vesk::GetPortBlock(kSession, buffer.data());
  EXPECT_EQ(block.runningCrc8(), 0xA1);
  EXPECT_EQ(block.runningCrc16(), 0xBB3D);
}

// A run fed at once continues from the block's value and leaves the block where a
// byte-by-byte feed would, for runs shorter and longer than a slice.
TEST(RunningCrc, ARunFedAtOnceEqualsTheBytesFedOneByOne) {
  const auto digits = Text("123456789abcdefghijk");
  // Three bytes are a tail only, eight are exactly one slice, and the full 20 are two slices and a
  // tail of four.
  for (std::size_t length : {std::size_t{3}, std::size_t{8}, digits.size()}) {
    std::vector<unsigned char> whole(VESK_STATE_BUFFER_SIZE, 0), single(VESK_STATE_BUFFER_SIZE, 0);
    for (auto* buffer : {&whole, &single}) {
      // Start values other than zero reveal a run that begins afresh instead of continuing from
      // the block.
      vesk::GetPortBlock(kSession, buffer->data()).setRunningCrc8(0x5A);
      vesk::GetPortBlock(kSession, buffer->data()).setRunningCrc16(0x1234);
    }
    for (std::size_t i = 0; i < length; ++i) {
      vesk::RunningCrc8(kSession, single.data(), digits[i]);
      vesk::RunningCrc16(kSession, single.data(), digits[i]);
    }
    const auto fed8 = vesk::FeedRunningCrc8(kSession, whole.data(), digits.data(), length);
    const auto fed16 = vesk::FeedRunningCrc16(kSession, whole.data(), digits.data(), length);
    const auto expected = vesk::GetPortBlock(kSession, single.data());
    EXPECT_EQ(fed8, expected.runningCrc8()) << length;
    EXPECT_EQ(fed16, expected.runningCrc16()) << length;
    // Comparing the whole buffers also catches a write outside the two CRC fields.
    EXPECT_EQ(whole, single) << length;
  }
}

// Each call has its own zeroed buffer; in a shared one the second CRC would continue from the
// first.
TEST(RunningCrc, Crc16UsesTheLowByteOnly) {
  std::vector<unsigned char> a(VESK_STATE_BUFFER_SIZE, 0), b(VESK_STATE_BUFFER_SIZE, 0);
  EXPECT_EQ(vesk::RunningCrc16(kSession, a.data(), 0x7F31), vesk::RunningCrc16(kSession, b.data(), 0x31));
}

TEST(RunningCrc, NoFreePortSlotGivesZeroAndChangesNothing) {
  std::vector<unsigned char> buffer(VESK_STATE_BUFFER_SIZE, 0);
  // Sessions 0x50 to 0x5F take the 16 port slots, since looking up a port block claims a slot for
  // a port not yet known. kSession is not among them and finds none left.
  for (int port = 0; port < 16; ++port) {
    auto block = vesk::GetPortBlock(0x50 | port, buffer.data());
    ASSERT_TRUE(block);
    // Values other than zero, so that a result taken from another port's slot could not pass for
    // the expected 0.
    block.setRunningCrc8(0x11);
    block.setRunningCrc16(0x2222);
  }
  const std::vector<unsigned char> before = buffer;
  EXPECT_EQ(vesk::RunningCrc8(kSession, buffer.data(), 0x31), 0);
  EXPECT_EQ(vesk::RunningCrc16(kSession, buffer.data(), 0x31), 0);
  EXPECT_EQ(buffer, before);
}

TEST(RunningCrc, NullBufferGivesZero) {
  EXPECT_EQ(vesk::RunningCrc8(kSession, nullptr, 0x31), 0);
  EXPECT_EQ(vesk::RunningCrc16(kSession, nullptr, 0x31), 0);
}

}  // namespace
