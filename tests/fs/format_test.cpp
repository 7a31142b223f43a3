// Format and the on-device layout byte for byte (docs/fs-format.md): the root and the
// bitmap file on 16, 64 and 256 pages, every rewritable kind, the worked example of a
// directory and a 40-byte file, the packet seed, and the order of the format's writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

// One device family and the packets a format must leave on it. The octets are packet data as
// PacketAt returns it: the length byte and the CRC are left out, the trailing page pointer is
// included. An empty bitmapPackets means that the bitmap sits inside the root.
struct FormatCase {
  FsFamily family;
  Octets root;
  std::vector<Octets> bitmapPackets;  // pages 1, 2, ...
};

class FormatLayout : public FileSystemTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatLayout, WritesTheRootAndBitmapFileByteForByte) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets image = Image();
  EXPECT_EQ(PacketAt(image, 0).data, GetParam().root);
  for (std::size_t i = 0; i < GetParam().bitmapPackets.size(); ++i) {
    const PagePacket p = PacketAt(image, static_cast<int>(i + 1));
    ASSERT_TRUE(p.ok) << "page " << i + 1;
    EXPECT_EQ(p.data, GetParam().bitmapPackets[i]) << "page " << i + 1;
  }
  // The whole-image read adds what the byte comparison cannot show: every page reached from the
  // root is marked in use, and no marked page is unreached.
  const ImageState state = ReadImage(image, GetParam().family.kind);
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_TRUE(state.files.empty());
  EXPECT_EQ(state.leaked(), 0);
  EXPECT_EQ(List(), std::vector<std::string>{});
}

// 64 pages need 8 bitmap bytes; the ninth byte is the end pointer. 0x03 marks pages 0 and 1, the
// root and this packet itself.
Octets Bitmap64() { return {0x03, 0, 0, 0, 0, 0, 0, 0, 0}; }
Octets Bitmap256First() {
  // 256 pages need 32 bitmap bytes, but a packet holds 28 beside its pointer, so the other 4 go to
  // a second packet on page 2. 0x07 marks the root and both bitmap pages.
  Octets p(29, 0);
  p[0] = 0x07;
  p[28] = 2;
  return p;
}

// 0x80 in byte 2 says that the bitmap follows in bytes 3 to 6, where 0x01 marks page 0 alone. Byte
// 7 is the pointer, 0 because no further directory packet follows.
const Octets kLocalRoot = {0xAA, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Sizes, FormatLayout,
    ::testing::Values(FormatCase{kNvram16, kLocalRoot, {}},
                      FormatCase{kNvram64, {0xAA, 0, 0, 0, 0, 0x01, 0x01, 0}, {Bitmap64()}},
                      FormatCase{kNvram256, {0xAA, 0, 0, 0, 0, 0x01, 0x02, 0}, {Bitmap256First(), {0, 0, 0, 0, 0}}},
                      FormatCase{kOnePage, kLocalRoot, {}}, FormatCase{kExtraBytes, kLocalRoot, {}},
                      FormatCase{kEeprom, kLocalRoot, {}}, FormatCase{kLogger, kLocalRoot, {}},
                      FormatCase{kErased, kLocalRoot, {}}),
    [](const auto& info) { return std::string(info.param.family.label); });

TEST_F(FileSystemTest, FormatOfASmallDeviceTouchesNothingButPageZero) {
  Use(kNvram16);
  // A stray write of other values past byte 31 would break the 0x5A fill, and the copy count below
  // also catches a page written twice.
  Octets before(16 * 32, 0x5A);
  SetImage(before);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets after = Image();
  EXPECT_EQ(Octets(after.begin() + 32, after.end()), Octets(before.begin() + 32, before.end()));
  EXPECT_EQ(bus.Counters().copies_completed, 1u);
}

// The worked example of the format document: a 64-page device after format, mkdir
// /LOGS and a 40-byte /LOGS/TEMP.1.
TEST_F(FileSystemTest, WorkedExampleOfTheFormatDocument) {
  Use(kNvram64);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(MakeDir("LOGS"), VESK_OK);
  ASSERT_EQ(ChangeDir({"LOGS"}), VESK_OK);
  const Octets data = Pattern(40, 3);
  ASSERT_EQ(Put("TEMP", 1, data), 40);
  const Octets image = Image();
  // Bytes 0 to 6 are the control entry, with the bitmap file at page 1 and one packet long. The
  // next seven are the LOGS entry: 0x7F for a directory, start page 2, page count 0.
  EXPECT_EQ(PacketAt(image, 0).data,
            (Octets{0xAA, 0, 0, 0, 0, 1, 1, 'L', 'O', 'G', 'S', 0x7F, 2, 0, 0}));
  // Root, bitmap, LOGS and two file pages make five pages, hence the low five bits.
  EXPECT_EQ(PacketAt(image, 1).data, (Octets{0x1F, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PacketAt(image, 2).data,
            (Octets{0xAA, 0, 'R', 'O', 'O', 'T', 0, 'T', 'E', 'M', 'P', 1, 3, 2, 0}));
  // 40 bytes split into 28 and 12. The first packet ends in 4, the page of its successor, the
  // second in 0.
  Octets third(data.begin(), data.begin() + 28);
  third.push_back(4);
  Octets fourth(data.begin() + 28, data.end());
  fourth.push_back(0);
  EXPECT_EQ(PacketAt(image, 3).data, third);
  EXPECT_EQ(PacketAt(image, 4).data, fourth);
  const ImageState state = ReadImage(image, kNvram64.kind);
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/LOGS/TEMP.1"), data);
}

TEST_F(FileSystemTest, APacketSeededForAnotherPageIsRejected) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  // Page 0's root packet copied to page 5 fails its check there.
  Octets image = Image();
  std::copy(image.begin(), image.begin() + 32, image.begin() + 5 * 32);
  SetImage(image);
  EXPECT_FALSE(PacketAt(image, 5).ok);
  std::vector<unsigned char> buffer(29);
  EXPECT_EQ(LkReadPacket(s(), b(), 5, buffer.data(), 29), VESK_BUS_DEVICE_FAILED);
}

// The order of a format's writes, seen by cutting power at every slot and noting
// which pages each new image differs in: the empty root first, the bitmap file, the
// root last.
class FormatOrder : public FileSystemTest, public ::testing::WithParamInterface<std::pair<FsFamily, std::vector<int>>> {};

TEST_P(FormatOrder, EmptyRootThenBitmapFileThenRoot) {
  Use(GetParam().first);
  ASSERT_EQ(Put("OLD", 1, {}), VESK_FS_DAMAGED) << "an unformatted device";
  const Octets blank = Image();
  bus.ResetCounters();
  ASSERT_EQ(Format(), VESK_OK);
  const VsimCounters c = bus.Counters();
  const std::uint64_t slots = c.slots_normal + c.slots_overdrive;
  std::vector<int> changed;
  Octets previous = blank;
  for (std::uint64_t cut = 0; cut <= slots; ++cut) {
    // Each round starts from the same blank image, so two neighbouring images differ only by what
    // one more slot let through. The result of Format is ignored because the cut is expected to
    // break it.
    SetImage(blank);
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    Format();
    bus.ClearFaults();
    const Octets now = Image();
    for (int page = 0; page < GetParam().first.pages; ++page) {
      const auto at = static_cast<long>(page) * 32;
      // A page is noted once for each change, so 64 pages give 0, 1, 0. A write that leaves the
      // bytes as they were is not seen.
      if (!std::equal(now.begin() + at, now.begin() + at + 32, previous.begin() + at)) changed.push_back(page);
    }
    previous = now;
  }
  EXPECT_EQ(changed, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FormatOrder,
                         ::testing::Values(std::make_pair(kNvram16, std::vector<int>{0}),
                                           std::make_pair(kNvram64, std::vector<int>{0, 1, 0}),
                                           std::make_pair(kNvram256, std::vector<int>{0, 1, 2, 0})),
                         [](const auto& info) { return std::string(info.param.first.label); });

// The packet lengths include the pointer byte, so a file of 0 bytes still takes one packet of
// length 1. 29 bytes give 29 and 2, while 56 fill two packets with no empty third.
struct FileSizeCase {
  int length;
  std::vector<int> packetLengths;
};

class FileChainLayout : public FileSystemTest, public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(FileChainLayout, PacketsCarry28BytesAndAPointer) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  const Octets data = Pattern(GetParam().length, 1);
  ASSERT_EQ(Put("FILE", 7, data), GetParam().length);
  const Octets image = Image();
  const Octets root = PacketAt(image, 0).data;
  // Seven bytes of control entry, seven of file entry and the pointer. The entry starts at byte 7,
  // which puts its start page at 12 and its page count at 13.
  ASSERT_EQ(root.size(), 15u);
  EXPECT_EQ(root[12], 1) << "start page";
  EXPECT_EQ(root[13], GetParam().packetLengths.size()) << "page count";
  for (std::size_t i = 0; i < GetParam().packetLengths.size(); ++i) {
    const PagePacket p = PacketAt(image, static_cast<int>(i + 1));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(static_cast<int>(p.data.size()), GetParam().packetLengths[i]);
    const bool last = i + 1 == GetParam().packetLengths.size();
    // Packet i lies on page i + 1, so its pointer must name page i + 2.
    EXPECT_EQ(p.data.back(), last ? 0 : i + 2);
  }
  Octets back;
  EXPECT_EQ(Get("FILE", 7, &back), GetParam().length);
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileChainLayout,
                         ::testing::Values(FileSizeCase{0, {1}}, FileSizeCase{1, {2}}, FileSizeCase{28, {29}},
                                           FileSizeCase{29, {29, 2}}, FileSizeCase{56, {29, 29}},
                                           FileSizeCase{57, {29, 29, 2}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.length); });

}  // namespace
}  // namespace vesk::testing
