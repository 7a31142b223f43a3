// Page reading on every memory kind: the commands the library's page and packet
// reads send, and the echoes, CRCs and redirection bytes it checks.
#include "memory_exchange.h"

namespace vsim::test {
namespace {

// Plays the master's side of page, packet and status reads against simulated devices of several
// memory kinds. Known bytes are put into a device's memory through the control interface, then a
// command, an address and 0xFF slots for the reply go out through MemoryBus::Selected. The result
// starts with the echoed command, so offsets count from there: with a two-byte address, the reply
// proper begins at index 3. CRC checks run over a range that includes the CRC bytes themselves.
constexpr int kPort = 5;

// The packet read: 0xF0 with the address (kind 5: one address byte), then 32 bytes.
TEST(MemoryRead, PacketReadCommandGivesThePageAfterAnEchoedAddress) {
  struct Case {
    std::uint8_t family;
    int page;
    int headerCrcBytes;  // kind 2 sends a CRC-8 of the header
  };
  // The address is the byte offset, low byte first: page 200 starts at 6400 = 0x1900, so Ta1 is
  // 0x00 and Ta2 is 0x19.
  const Case cases[] = {{0x0C, 200, 0}, {0x04, 3, 0}, {0x14, 0, 0}, {0x1A, 15, 0}, {0x23, 7, 0},
                        {0x21, 2, 0},   {0x18, 9, 0}, {0x09, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << std::hex << int{c.family});
    MemoryBus bus(kPort, c.family);
    const Bytes page = Pattern(32, static_cast<std::uint8_t>(c.page));
    bus.SetMemory(c.page * 32, page);
    const bool oneByteAddress = FindFamily(c.family)->memoryKind == 5;
    Bytes header = oneByteAddress ? Bytes{0xF0, Ta1(c.page)} : Bytes{0xF0, Ta1(c.page), Ta2(c.page)};
    const Bytes got = bus.Selected(Concat(Concat(header, Slots(c.headerCrcBytes)), Slots(32)));
    EXPECT_EQ(Range(got, 0, header.size()), header) << "command and address come back";
    if (c.headerCrcBytes) {
      // The range takes in the CRC byte behind the header; a CRC-8 run over its own check byte
      // ends at 0.
      EXPECT_TRUE(Crc8Good(got, 0, header.size() + 1));
    }
    EXPECT_EQ(Range(got, header.size() + c.headerCrcBytes, 32), page);
  }
}

TEST(MemoryRead, PacketReadStreamRunsOnIntoTheNextPage) {
  MemoryBus bus(kPort, 0x0A);
  const Bytes pages = Pattern(64, 0x30);
  // Fills pages 5 and 6, bytes 160 to 223; the read below names only page 5 and gets both in one
  // run of slots.
  bus.SetMemory(5 * 32, pages);
  const Bytes got = bus.Selected(Concat({0xF0, Ta1(5), Ta2(5)}, Slots(64)));
  EXPECT_EQ(Range(got, 3, 64), pages);
}

// The page reads of LkExtendedReadPage, one layout per kind.
struct PageReadCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits or underscores.
  const char* name;
  std::uint8_t family;
  // Counted in pages of the kind's own length: 8 bytes for kind 9, otherwise 32.
  int page;
  int dataLength;  // 8, 32 or 40 data bytes
};

class ExtendedPageRead : public ::testing::TestWithParam<PageReadCase> {};

TEST_P(ExtendedPageRead, DataAndCrc16AsTheLibraryChecksThem) {
  const PageReadCase& c = GetParam();
  MemoryBus bus(kPort, c.family);
  const int kind = FindFamily(c.family)->memoryKind;
  const int pageLength = kind == 9 ? 8 : 32;
  const Bytes data = Pattern(pageLength, 0x11);
  // A page past the end of the image cannot be written, as SetMemory asserts that every byte was
  // stored. Such a page is still read below and must come back as 0xFF with a good CRC.
  if (c.page * pageLength < static_cast<int>(bus.Memory().size())) bus.SetMemory(c.page * pageLength, data);
  Bytes extra;
  // 40 bytes means the 32 of the page followed by 8 from the extra area, which holds 8 bytes per
  // page: page 4 has its extra bytes at offset 32.
  if (c.dataLength == 40) {
    extra = Pattern(8, 0xE0);
    bus.SetMemory(c.page * 8, extra, VSIM_AREA_EXTRA);
  }
  Bytes header = kind == 9 ? Bytes{0xAA, static_cast<std::uint8_t>((c.page * 8) & 0xFF), 0}
                           : Bytes{0xA5, Ta1(c.page), Ta2(c.page)};
  // The two slots beyond the data fetch the CRC-16; a 40-byte case returns 3 + 40 + 2 = 45 bytes.
  const Bytes got = bus.Selected(Concat(header, Slots(c.dataLength + 2)));
  EXPECT_TRUE(Crc16Good(got, 0, got.size())) << "command, address, data and CRC-16";
  const Bytes expected = c.page * pageLength < static_cast<int>(bus.Memory().size()) ? Concat(data, extra)
                                                                                    : Slots(c.dataLength);
  EXPECT_EQ(Range(got, 3, static_cast<std::size_t>(c.dataLength)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryRead, ExtendedPageRead,
    ::testing::Values(PageReadCase{"Kind6", 0x1D, 4, 40}, PageReadCase{"Kind6Small", 0x1C, 3, 40},
                      PageReadCase{"Kind10", 0x18, 15, 40}, PageReadCase{"Kind8", 0x21, 10, 32},
                      PageReadCase{"Kind8BeyondTheImage", 0x21, 255, 32}, PageReadCase{"Kind9", 0x20, 2, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryRead, Kind10ClocksOnAfterTheCrc) {
  MemoryBus bus(kPort, 0x18);
  // 42 slots take the 40 data bytes and the CRC-16, which ends at index 45 with the header; the
  // other 10 run past it and must not disturb the CRC already sent.
  const Bytes got = bus.Selected(Concat({0xA5, Ta1(2), Ta2(2)}, Slots(42 + 10)));
  EXPECT_TRUE(Crc16Good(got, 0, 45));
  EXPECT_EQ(got.size(), 55u);
}

// Kind 2: 0xC3 data page and 0xAA status page, each header and page with its CRC-8.
TEST(MemoryRead, Kind2PagesAndStatusCarryCrc8) {
  MemoryBus bus(kPort, 0x09);
  const Bytes data = Pattern(32, 0x21);
  bus.SetMemory(2 * 32, data);
  // Reply layout: 0-2 header, 3 its CRC-8, 4-35 data, 36 the data's CRC-8. The second CRC starts
  // afresh at index 4 and does not cover the header.
  Bytes got = bus.Selected(Concat({0xC3, Ta1(2), Ta2(2)}, Slots(1 + 32 + 1)));
  EXPECT_EQ(Range(got, 0, 3), (Bytes{0xC3, Ta1(2), Ta2(2)}));
  EXPECT_TRUE(Crc8Good(got, 0, 4));
  EXPECT_TRUE(Crc8Good(got, 4, 37));
  EXPECT_EQ(Range(got, 4, 32), data);

  const Bytes status = {0xFE, 0xFF, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  bus.SetMemory(0, status, VSIM_AREA_STATUS);
  got = bus.Selected(Concat({0xAA, 0, 0}, Slots(1 + 8 + 1)));
  EXPECT_TRUE(Crc8Good(got, 0, 4));
  EXPECT_TRUE(Crc8Good(got, 4, 13));
  EXPECT_EQ(Range(got, 4, 8), status);
}

TEST(MemoryRead, Kind2PacketReadHeaderCarriesCrc8) {
  MemoryBus bus(kPort, 0x11);
  // Unlike 0xC3, no slot is sent for a CRC after the data; only the header has one.
  const Bytes got = bus.Selected(Concat({0xF0, Ta1(1), Ta2(1)}, Slots(1 + 32)));
  EXPECT_TRUE(Crc8Good(got, 0, 4));
  EXPECT_EQ(Range(got, 4, 32), Slots(32)) << "blank EPROM reads 0xFF";
}

// Kinds 3 and 4: 0xA5 gives the redirection byte with a CRC-16 from the header on,
// the page with its CRC-16 from 0; a continued page starts its CRC-16 at 0.
TEST(MemoryRead, Kind3And4DeliverTheRedirectionByteWithEachPage) {
  struct Case {
    std::uint8_t family;
    int page;
    int redirectionAddress;
  };
  const Case cases[] = {{0x0B, 5, 256 + 5}, {0x0F, 200, 256 + 200}, {0x13, 15, 256 + 15}, {0x12, 2, 1 + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << std::hex << int{c.family});
    MemoryBus bus(kPort, c.family);
    const Bytes data = Pattern(32, 0x44);
    bus.SetMemory(c.page * 32, data);
    const std::uint8_t redirectedTo = 1;
    // The status byte holds the target page complemented: page 1 is stored as 0xFE, and 0xFF means
    // no redirection.
    bus.SetMemory(c.redirectionAddress, {static_cast<std::uint8_t>(~redirectedTo)}, VSIM_AREA_STATUS);
    // 37 slots: the redirection byte, its 2 CRC bytes, 32 data bytes and 2 more CRC bytes.
    const Bytes got = bus.Selected(Concat({0xA5, Ta1(c.page), Ta2(c.page)}, Slots(37)));
    EXPECT_EQ(Range(got, 0, 3), (Bytes{0xA5, Ta1(c.page), Ta2(c.page)}));
    EXPECT_TRUE(Crc16Good(got, 0, 6)) << "header and redirection byte";
    EXPECT_EQ(got[3], static_cast<std::uint8_t>(~redirectedTo));
    EXPECT_TRUE(Crc16Good(got, 6, 40)) << "data page";
    // The device does not follow the redirection: the addressed page's own data comes back, and
    // going to page 1 is left to the master.
    EXPECT_EQ(Range(got, 6, 32), data);
  }
}

TEST(MemoryRead, Kind3ContinuedPageStartsItsCrcsAtZero) {
  MemoryBus bus(kPort, 0x0B);
  const Bytes next = Pattern(32, 0x55);
  bus.SetMemory(8 * 32, next);
  // Page 7 with the header fills indexes 0-39. Page 8 follows without a header: 40 redirection
  // byte, 41-42 CRC, 43-74 data, 75-76 CRC.
  const Bytes got = bus.Selected(Concat({0xA5, Ta1(7), Ta2(7)}, Slots(37 + 37)));
  EXPECT_TRUE(Crc16Good(got, 0, 6));
  EXPECT_TRUE(Crc16Good(got, 6, 40));
  EXPECT_EQ(got[40], 0xFF) << "page 8 is not redirected";
  EXPECT_TRUE(Crc16Good(got, 40, 43)) << "redirection byte of a continued page, CRC from 0";
  EXPECT_TRUE(Crc16Good(got, 43, 77));
  EXPECT_EQ(Range(got, 43, 32), next);
}

TEST(MemoryRead, Kind3StatusPageCarriesCrc16FromTheHeader) {
  MemoryBus bus(kPort, 0x0F);
  const Bytes status = {0x00, 0x01, 0x02, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  bus.SetMemory(32 * 8, status, VSIM_AREA_STATUS);
  // Status pages are 8 bytes, so page 32 starts at 256: low byte 0, high byte 32 >> 5 = 1.
  const Bytes got = bus.Selected(Concat({0xAA, static_cast<std::uint8_t>((32 * 8) & 0xFF), static_cast<std::uint8_t>(32 >> 5)},
                                        Slots(8 + 2)));
  EXPECT_TRUE(Crc16Good(got, 0, 13));
  EXPECT_EQ(Range(got, 3, 8), status);
}

TEST(MemoryRead, CorruptCrcFaultBreaksTheCheck) {
  MemoryBus bus(kPort, 0x1A);
  bus.Fault(VSIM_FAULT_CORRUPT_CRC, bus.device(), 1);
  Bytes got = bus.Selected(Concat({0xA5, Ta1(0), Ta2(0)}, Slots(42)));
  EXPECT_FALSE(Crc16Good(got, 0, got.size()));
  // Selected resets and selects again, so this is a whole new exchange and its CRC owes nothing to
  // the corrupted one.
  got = bus.Selected(Concat({0xA5, Ta1(0), Ta2(0)}, Slots(42)));
  EXPECT_TRUE(Crc16Good(got, 0, got.size())) << "the fault struck once";
}

}  // namespace
}  // namespace vsim::test
