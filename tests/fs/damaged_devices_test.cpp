// Devices whose file system is garbage, cyclic, truncated or inconsistent: every call
// ends with a result (−3 where the structure is damaged), never a crash or a hang,
// and no call that found the device damaged writes to it.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bus/crc.h"
#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

Octets Chunk(int length, std::uint8_t pointer) {
  Octets data = Pattern(length - 1, length);
  data.push_back(pointer);
  return data;
}

struct DamageCase {
  const char* what;
  FsFamily family;
  // Damages a device that holds /FILE.1 (40 bytes on pages 1, 2) and /DIR (page 3).
  std::function<void(Octets&)> damage;
  short listing;  // LkFirstFile's result on the damaged device
};

class DamagedDevice : public FileSystemTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDevice, AnswersWithoutWritingWhatItFoundDamaged) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(40, 1)), 40);
  ASSERT_EQ(MakeDir("DIR"), VESK_OK);
  Octets image = Image();
  GetParam().damage(image);
  SetImage(image);
  fs::ResetPageCache();

  Octets entry(40, 0);
  EXPECT_EQ(LkFirstFile(s(), b(), entry.data()), GetParam().listing);
  for (int i = 0; i < 300 && LkNextFile(s(), b(), entry.data()) > 0; ++i) {
  }

  // Each call in turn on the damaged device; whatever it answers, a −3 leaves the
  // device as it was.
  const std::vector<std::pair<const char*, std::function<short()>>> calls = {
      {"read", [&] { Octets data; return Get("FILE", 1, &data); }},
      {"write", [&] { return Put("NEW", 2, Pattern(70, 2)); }},
      {"delete", [&] { return Remove("FILE", 1); }},
      {"mkdir", [&] { return MakeDir("NEWD"); }},
      {"rmdir", [&] { return RemoveDir("DIR"); }},
      {"rename", [&] { return Rename("FILE", 1, "MOVD", 1); }},
      {"attribute", [&] { return SetAttribute("FILE", 1, 1); }},
      {"cd", [&] { return ChangeDir({"DIR"}); }},
  };
  for (const auto& [name, call] : calls) {
    fs::ResetPageCache();
    const Octets before = Image();
    const short r = call();
    if (r == VESK_FS_DAMAGED) {
      EXPECT_EQ(Image(), before) << name << " wrote to a device it found damaged";
    }
    ASSERT_EQ(ChangeDir({}), ChangeDir({})) << name;
  }
  // Format always makes a sound file system again.
  ASSERT_EQ(Format(), VESK_OK);
  const ImageState state = State();
  EXPECT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(List(), std::vector<std::string>{});
}

void RandomBytes(Octets& image) {
  std::mt19937 random(7);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
}

INSTANTIATE_TEST_SUITE_P(
    Images, DamagedDevice,
    ::testing::Values(
        DamageCase{"RandomBytes16", kNvram16, RandomBytes, VESK_FS_DAMAGED},
        DamageCase{"RandomBytes256", kNvram256, RandomBytes, VESK_FS_DAMAGED},
        DamageCase{"EmptyRootAsAfterACutOffFormat", kNvram64, [](Octets& i) { SetPacket(i, 0, {}); },
                   VESK_FS_DAMAGED},
        DamageCase{"RootMarkAA01", kNvram16,
                   [](Octets& i) { SetPacket(i, 0, {0xAA, 0x01, 0x80, 0x0F, 0, 0, 0, 'F', 'I', 'L', 'E', 1, 1, 2,
                                                    'D', 'I', 'R', ' ', 0x7F, 3, 0, 0}); },
                   VESK_FS_DAMAGED},
        DamageCase{"RootPacketOfWrongLength", kNvram16,
                   [](Octets& i) { SetPacket(i, 0, {0xAA, 0x00, 0x80, 0x0F, 0, 0, 0, 'F', 'I', 'L', 'E', 1, 1, 2, 0, 0}); },
                   VESK_FS_DAMAGED},
        // Root: control, FILE, DIR and a third entry, continued on page 4, which
        // points to itself.
        DamageCase{"DirectoryChainPointingToItself", kNvram16,
                   [](Octets& i) {
                     SetPacket(i, 0, {0xAA, 0x00, 0x80, 0x1F, 0, 0, 0, 'F', 'I', 'L', 'E', 1, 1, 2, 'D', 'I', 'R', ' ',
                                      0x7F, 3, 0, 'X', ' ', ' ', ' ', 0, 1, 1, 4});
                     SetPacket(i, 4, {'Y', ' ', ' ', ' ', 0, 1, 1, 4});
                   },
                   VESK_FS_ENTRY_FOUND},
        DamageCase{"FileChainPointingToItself", kNvram16, [](Octets& i) { SetPacket(i, 2, Chunk(29, 2)); },
                   VESK_FS_ENTRY_FOUND},
        DamageCase{"PayloadFreeCycle", kNvram16,
                   [](Octets& i) {
                     SetPacket(i, 1, {2});
                     SetPacket(i, 2, {1});
                   },
                   VESK_FS_ENTRY_FOUND},
        DamageCase{"ChainBeyondTheDevice", kNvram16, [](Octets& i) { SetPacket(i, 2, Chunk(29, 200)); },
                   VESK_FS_ENTRY_FOUND},
        // The bitmap calls the file's pages and the directory free.
        DamageCase{"BitmapFreesPagesInUse", kNvram16,
                   [](Octets& i) {
                     SetPacket(i, 0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 'F', 'I', 'L', 'E', 1, 1, 2, 'D', 'I', 'R', ' ',
                                      0x7F, 3, 0, 0});
                   },
                   VESK_FS_ENTRY_FOUND},
        DamageCase{"BitmapFileTooShort256", kNvram256, [](Octets& i) { SetPacket(i, 1, Chunk(28, 2)); },
                   VESK_FS_DAMAGED},
        DamageCase{"BitmapFileMissingItsSecondPacket", kNvram256,
                   [](Octets& i) {
                     Octets first(28, 0xFF);
                     first.push_back(0);
                     SetPacket(i, 1, first);
                   },
                   VESK_FS_DAMAGED},
        DamageCase{"SubDirectoryWithoutControlEntry", kNvram64, [](Octets& i) { SetPacket(i, 4, {1, 2, 3, 4, 5, 6, 7, 0}); },
                   VESK_FS_ENTRY_FOUND}),
    [](const auto& info) { return std::string(info.param.what); });

// Spot checks of what the damage gives.
class DamageResults : public FileSystemTest {
 protected:
  void Build(const FsFamily& f) {
    Use(f);
    ASSERT_EQ(Format(), VESK_OK);
    ASSERT_EQ(Put("FILE", 1, Pattern(40, 1)), 40);
    ASSERT_EQ(MakeDir("DIR"), VESK_OK);
  }
  void Damage(const std::function<void(Octets&)>& change) {
    Octets image = Image();
    change(image);
    SetImage(image);
    fs::ResetPageCache();
  }
};

TEST_F(DamageResults, CyclesEndInDamage) {
  Build(kNvram16);
  Damage([](Octets& i) { SetPacket(i, 2, Chunk(29, 2)); });
  Octets data;
  EXPECT_EQ(Get("FILE", 1, &data), VESK_FS_DAMAGED);
  EXPECT_EQ(Remove("FILE", 1), VESK_FS_DAMAGED);
  Damage([](Octets& i) {
    SetPacket(i, 1, {2});
    SetPacket(i, 2, {1});
  });
  EXPECT_EQ(Get("FILE", 1, &data), VESK_FS_DAMAGED);
  Octets entry = Entry("FILE", 1);
  const short h = LkOpenFile(s(), b(), entry.data());
  EXPECT_EQ(LkReadFile(s(), b(), h, nullptr, -1), VESK_FS_DAMAGED);
}

TEST_F(DamageResults, ABitmapThatFreesADirectoryPageStopsWritesAndDeletes) {
  Build(kNvram16);
  Damage([](Octets& i) {
    SetPacket(i, 0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 'F', 'I', 'L', 'E', 1, 1, 2, 'D', 'I', 'R', ' ', 0x7F, 3, 0, 0});
  });
  const Octets before = Image();
  EXPECT_EQ(Put("NEW", 1, {1, 2}), VESK_FS_DAMAGED);
  EXPECT_EQ(Remove("FILE", 1), VESK_FS_DAMAGED);
  EXPECT_EQ(Image(), before);
  Octets data;
  EXPECT_EQ(Get("FILE", 1, &data), 40) << "reading still works";
}

// A bitmap that calls free a page that is not: the pages that hold the root and the
// bitmap itself, or a later page of a file of the directory being written (the
// first pages and the directory pages were checked before). Each would be handed to
// the new file and overwritten; every call that allocates refuses the device.
struct LyingBitmapCase {
  const char* what;
  FsFamily family;
  int page;  // the page the bitmap calls free
};

class LyingBitmap : public FileSystemTest, public ::testing::WithParamInterface<LyingBitmapCase> {};

TEST_P(LyingBitmap, IsRefusedByEveryCallThatAllocates) {
  const LyingBitmapCase& c = GetParam();
  Use(c.family);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(40, 1)), 40);
  ASSERT_EQ(MakeDir("DIR"), VESK_OK);
  Octets image = Image();
  // The bitmap lies in the root's control entry (16 pages) or in the bitmap file
  // from page 1 on.
  const bool local = c.family.pages <= 32;
  const int holder = local ? 0 : 1 + c.page / (8 * 28);
  Octets packet = PacketAt(image, holder).data;
  const std::size_t byte = (local ? 3 : 0) + static_cast<std::size_t>(c.page % (8 * 28)) / 8;
  ASSERT_NE(packet[byte] & (1 << (c.page % 8)), 0) << "page " << c.page << " is in use before the damage";
  packet[byte] = static_cast<std::uint8_t>(packet[byte] & ~(1 << (c.page % 8)));
  SetPacket(image, holder, packet);
  SetImage(image);
  fs::ResetPageCache();

  EXPECT_EQ(Put("NEW", 2, Pattern(70, 2)), VESK_FS_DAMAGED);
  EXPECT_EQ(MakeDir("NEWD"), VESK_FS_DAMAGED);
  EXPECT_EQ(Image(), image) << "a call wrote to a device whose bitmap it found lying";
  Octets data;
  EXPECT_EQ(Get("FILE", 1, &data), 40);
  EXPECT_EQ(data, Pattern(40, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LyingBitmap,
    ::testing::Values(LyingBitmapCase{"RootPage16", kNvram16, 0}, LyingBitmapCase{"BitmapFilePage64", kNvram64, 1},
                      LyingBitmapCase{"FirstBitmapPage256", kNvram256, 1},
                      LyingBitmapCase{"SecondBitmapPage256", kNvram256, 2},
                      // /FILE.1 holds pages 1, 2 (16 pages); 2, 3 (64 pages).
                      LyingBitmapCase{"LaterFilePage16", kNvram16, 2}, LyingBitmapCase{"LaterFilePage64", kNvram64, 3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DamageResults, AppendingToADirectoryPacketOfAWrongLengthIsRefused) {
  Build(kNvram16);
  // A 10-byte root packet: appending 7 bytes would run past the packet's form.
  Damage([](Octets& i) { SetPacket(i, 0, {0xAA, 0x00, 0x80, 0x0F, 0, 0, 0, 'F', 'I', 'L'}); });
  const Octets before = Image();
  EXPECT_EQ(Put("NEW", 1, {1}), VESK_FS_DAMAGED);
  EXPECT_EQ(Image(), before);
}

}  // namespace
}  // namespace vesk::testing
