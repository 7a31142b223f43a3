// The packet assembler alone, on page images built here: no bus, no driver. Each
// case lays a packet over whole pages as a device stores it and feeds the pages in
// order, checking what comes out after each page and what reaches the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bus/crc.h"
#include "bus/packet_assembler.h"
#include "dispatch/vesk32.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPage = VESK_PAGE_SIZE;
constexpr unsigned char kUntouched = 0xEE;

// The stored form of a packet at `firstPage`: length byte(s), data, the one's
// complement of the CRC-16 from the page number, padded to whole pages.
Bytes StoredPacket(std::uint16_t firstPage, const Bytes& data) {
  Bytes bytes;
  if (data.size() >= 255) {
    bytes = {255, static_cast<std::uint8_t>(data.size() - 255)};
  } else {
    bytes = {static_cast<std::uint8_t>(data.size())};
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  const std::uint16_t crc = static_cast<std::uint16_t>(~vesk::crc::Crc16(bytes.data(), bytes.size(), firstPage));
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  bytes.resize((bytes.size() + kPage - 1) / kPage * kPage, 0xFF);
  return bytes;
}

Bytes Data(std::size_t length) {
  Bytes data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return data;
}

struct Fed {
  std::optional<short> result;
  int pagesTaken = 0;
};

// Feeds the pages until the assembler answers or the pages run out.
Fed Feed(vesk::PacketAssembler& assembler, const Bytes& pages) {
  Fed fed;
  for (std::size_t at = 0; at < pages.size() && !fed.result; at += kPage) {
    fed.result = assembler.TakePage(pages.data() + at);
    ++fed.pagesTaken;
  }
  return fed;
}

struct SoundCase {
  const char* name;
  std::size_t length;
  int pages;  // pages the packet lies on
};

class SoundPacket : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundPacket, IsCompleteOnItsLastPageWithTheDataAndNothingMore) {
  const SoundCase c = GetParam();
  const std::uint16_t firstPage = 5;
  const Bytes data = Data(c.length);
  const Bytes pages = StoredPacket(firstPage, data);
  std::vector<unsigned char> buffer(VESK_MAX_PACKET + 8, kUntouched);
  vesk::PacketAssembler assembler(firstPage, VESK_MAX_PACKET, buffer.data());

  const Fed fed = Feed(assembler, pages);

  ASSERT_TRUE(fed.result.has_value());
  EXPECT_EQ(*fed.result, static_cast<short>(c.length));
  EXPECT_EQ(fed.pagesTaken, c.pages);
  EXPECT_EQ(assembler.crc(), vesk::crc::kCrc16Residue);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.length)), data);
  EXPECT_EQ(buffer[c.length], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SoundPacket,
                         ::testing::Values(SoundCase{"Empty", 0, 1}, SoundCase{"FillsOnePage", 29, 1},
                                           SoundCase{"CrcRunsIntoSecondPage", 30, 2},
                                           SoundCase{"LastByteOfLengthByteForm", 254, 9},
                                           SoundCase{"TwoLengthBytes", 255, 9},
                                           SoundCase{"Longest", VESK_MAX_PACKET, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  Bytes firstPage;  // the first page's leading bytes; the rest of the page is 0xFF
  short limit;
  short expected;
};

class RefusedPacket : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPacket, IsRefusedOnItsFirstPageBeforeAByteIsStored) {
  const RefusedCase c = GetParam();
  Bytes page = c.firstPage;
  page.resize(kPage, 0xFF);
  std::vector<unsigned char> buffer(VESK_MAX_PACKET + 8, kUntouched);
  vesk::PacketAssembler assembler(0, c.limit, buffer.data());

  EXPECT_EQ(assembler.TakePage(page.data()), std::optional<short>(c.expected));
  for (unsigned char b : buffer) ASSERT_EQ(b, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RefusedPacket,
    ::testing::Values(RefusedCase{"AboveTheLongest", {255, 254}, VESK_MAX_PACKET, VESK_BUS_DEVICE_FAILED},
                      RefusedCase{"AboveTheLimit", {11}, 10, VESK_BUS_PACKET_TOO_LONG},
                      RefusedCase{"TwoByteLengthAboveTheLimit", {255, 0}, 254, VESK_BUS_PACKET_TOO_LONG},
                      RefusedCase{"NegativeLimit", {0}, -1, VESK_BUS_PACKET_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketAssembler, TakesALengthEqualToTheLimit) {
  const Bytes pages = StoredPacket(0, Data(10));
  std::vector<unsigned char> buffer(16, kUntouched);
  vesk::PacketAssembler assembler(0, 10, buffer.data());
  EXPECT_EQ(Feed(assembler, pages).result, std::optional<short>(10));
}

// The CRC starts from the packet's first page: a packet moved to another page, or
// with one bit of its data or CRC flipped, is damaged.
struct DamageCase {
  const char* name;
  std::uint16_t readAt;
  std::size_t flippedByte;  // index in the stored bytes; kNoFlip for none
};
constexpr std::size_t kNoFlip = static_cast<std::size_t>(-1);

class DamagedPacket : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPacket, FailsWithTheDeviceFailure) {
  const DamageCase c = GetParam();
  Bytes pages = StoredPacket(3, Data(40));
  if (c.flippedByte != kNoFlip) pages[c.flippedByte] ^= 0x10;
  std::vector<unsigned char> buffer(64, kUntouched);
  vesk::PacketAssembler assembler(c.readAt, VESK_MAX_PACKET, buffer.data());
  const Fed fed = Feed(assembler, pages);
  EXPECT_EQ(fed.result, std::optional<short>(VESK_BUS_DEVICE_FAILED));
  EXPECT_EQ(fed.pagesTaken, 2);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedPacket,
                         ::testing::Values(DamageCase{"ReadAtAnotherPage", 4, kNoFlip},
                                           DamageCase{"DataBitInSecondPage", 3, 35},
                                           DamageCase{"CrcBit", 3, 42}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
