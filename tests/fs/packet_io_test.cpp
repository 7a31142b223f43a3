// Packet I/O under the file system: redirected EPROM pages followed and cached, a
// packet too long refused before any traffic, the bitmap read from EPROM status
// memory, and the 256-page bitmap file written only where it changed.
#include <gtest/gtest.h>

#include <cstdio>

#include "bus/crc.h"
#include "bus/memory_selection.h"
#include "fs/core/bitmap.h"
#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"
#include "platform/test_seams.h"

namespace vesk::testing {
namespace {

constexpr FsFamily kEprom64 = {"Eprom64", 0x0B, 3, 64};
constexpr FsFamily kEprom4 = {"Eprom4", 0x09, 2, 4};

class PacketIo : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    platform::testing::SetTickOverride(40000);
    fs::ResetPageCache();
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }
};

TEST_F(PacketIo, ARedirectedPageIsFollowedAndBothImagesAreCached) {
  Use(kEprom64);
  Octets data = Image();
  const Octets packet = {3, 'n', 'e', 'w'};
  const std::size_t at = 9 * 32;
  std::copy(packet.begin(), packet.end(), data.begin() + static_cast<long>(at));
  const std::uint16_t crc = static_cast<std::uint16_t>(~crc::Crc16(data.data() + at, 4, 9));
  data[at + 4] = static_cast<std::uint8_t>(crc);
  data[at + 5] = static_cast<std::uint8_t>(crc >> 8);
  SetImage(data);
  Octets status = Image(VSIM_AREA_STATUS);
  status[256 + 5] = static_cast<std::uint8_t>(~9);  // page 5 redirected to page 9
  SetImage(status, VSIM_AREA_STATUS);

  std::array<std::uint8_t, 29> out{};
  std::uint8_t page = 5;
  ASSERT_EQ(fs::ReadPagePacket(s(), b(), out.data(), fs::kCachePacket, page), 3);
  EXPECT_EQ(page, 9);
  EXPECT_EQ(Octets(out.begin(), out.begin() + 3), (Octets{'n', 'e', 'w'}));
  bus.ResetCounters();
  page = 5;
  ASSERT_EQ(fs::ReadPagePacket(s(), b(), out.data(), fs::kCachePacket, page), 3);
  EXPECT_EQ(page, 9);
  EXPECT_EQ(Slots(), 0u) << "redirection entry, then data entry, from the cache";
}

TEST_F(PacketIo, APacketLongerThan29IsRefusedWithoutTraffic) {
  Use(kNvram16);
  const Octets data(30, 1);
  EXPECT_EQ(fs::WritePagePacket(s(), b(), data.data(), 2, 30), VESK_FS_WRITE_FAILED);
  EXPECT_EQ(Slots(), 0u);
}

TEST_F(PacketIo, AFourPageEpromReadsItsBitmapInvertedFromStatusByteZero) {
  Use(kEprom4);
  Octets status = Image(VSIM_AREA_STATUS);
  status[0] = 0xCF;  // bits 4 and 5 programmed: pages 0 and 1 in use
  SetImage(status, VSIM_AREA_STATUS);
  DeviceSpec spec;
  ASSERT_EQ(ReadDeviceMemory(s(), b(), &spec), VESK_OK);
  fs::BitmapCopy bitmap{};
  ASSERT_EQ(fs::ReadBitmap(s(), b(), spec, bitmap), VESK_OK);
  EXPECT_EQ(bitmap[0], 0x03);
  EXPECT_EQ(fs::WriteBitmap(s(), b(), spec, bitmap), VESK_FS_NO_JOB);
}

TEST_F(PacketIo, The256PageBitmapFileIsWrittenOnlyWhereItChanged) {
  Use(kNvram256);
  ASSERT_EQ(Format(), VESK_OK);
  DeviceSpec spec;
  ASSERT_EQ(ReadDeviceMemory(s(), b(), &spec), VESK_OK);
  fs::BitmapCopy bitmap{};
  ASSERT_EQ(fs::ReadBitmap(s(), b(), spec, bitmap), VESK_OK);
  EXPECT_EQ(bitmap[0], 0x07);
  bitmap[31] = 0x80;  // page 255: in the second packet
  bus.ResetCounters();
  ASSERT_EQ(fs::WriteBitmap(s(), b(), spec, bitmap), VESK_OK);
  EXPECT_EQ(bus.Counters().copies_completed, 1u);
  EXPECT_EQ(PacketAt(Image(), 2).data, (Octets{0, 0, 0, 0x80, 0}));
  bitmap[1] = 0x01;  // page 8: now only the first packet changes
  bus.ResetCounters();
  ASSERT_EQ(fs::WriteBitmap(s(), b(), spec, bitmap), VESK_OK);
  EXPECT_EQ(bus.Counters().copies_completed, 1u);
  EXPECT_EQ(PacketAt(Image(), 1).data[1], 0x01);
  EXPECT_EQ(PacketAt(Image(), 2).data, (Octets{0, 0, 0, 0x80, 0}));
  fs::BitmapCopy back{};
  fs::ResetPageCache();
  ASSERT_EQ(fs::ReadBitmap(s(), b(), spec, back), VESK_OK);
  EXPECT_EQ(back, bitmap);
}

// The root and the bitmap file behind it are read as one stream: a bit flipped at any
// slot of that stream fails the read, or a read again gives the true bitmap, never a
// wrong one (a wrong bitmap would hand out pages in use).
TEST_F(PacketIo, AFlippedSlotInTheRootAndBitmapStreamNeverGivesAWrongBitmap) {
  Use(kNvram256);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(100, 1)), 100);
  DeviceSpec spec;
  ASSERT_EQ(ReadDeviceMemory(s(), b(), &spec), VESK_OK);
  fs::BitmapCopy truth{};
  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_EQ(fs::ReadBitmap(s(), b(), spec, truth), VESK_OK);
  const std::uint64_t slots = Slots();
  ASSERT_EQ(bus.Counters().resets_normal + bus.Counters().resets_overdrive, 1u) << "pages 0 to 2 in one access";
  const int failed = RefusedFlips(slots, [&](std::uint64_t slot) {
    fs::BitmapCopy bitmap{};
    const short r = fs::ReadBitmap(s(), b(), spec, bitmap);
    if (r < 0) return true;
    EXPECT_EQ(r, VESK_OK);
    EXPECT_EQ(bitmap, truth) << "flipped slot " << slot;
    return false;
  });
  std::printf("root and bitmap stream of %llu slots: %d flips failed the read, the others gave the true bitmap\n",
              static_cast<unsigned long long>(slots), failed);
}

}  // namespace
}  // namespace vesk::testing
