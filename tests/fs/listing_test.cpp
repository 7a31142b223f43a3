// What the listing calls deliver beyond the entries themselves: the page bitmap in
// FileEntry bytes 8 to 39 also when the listing ends (an empty directory tells its
// free space), and entries whose stored name begins with the zero byte, which the
// library never writes but a device written elsewhere may hold. Also the internal
// handle record through LkWriteFile, which the directory calls use.
#include <gtest/gtest.h>

#include <functional>

#include "dispatch/state_buffer.h"
#include "fs/core/fs_layout.h"
#include "fs/core/handles.h"
#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

constexpr std::uint8_t kJunk = 0xEE;
constexpr std::size_t kBitmapAt = 8;
constexpr std::size_t kBitmapBytes = 32;

Octets Junk() { return Octets(VESK_FILE_ENTRY_SIZE, kJunk); }

Octets ListedBitmap(const Octets& entry) {
  return Octets(entry.begin() + kBitmapAt, entry.begin() + kBitmapAt + kBitmapBytes);
}

// The bitmap of a 16-page device whose pages 0 to n - 1 are in use.
Octets BitmapOfFirstPages(int n) {
  Octets bitmap(kBitmapBytes, 0);
  for (int p = 0; p < n; ++p) bitmap[static_cast<std::size_t>(p / 8)] |= static_cast<std::uint8_t>(1u << (p % 8));
  return bitmap;
}

struct EndCase {
  const char* name;
  std::function<void(FileSystemTest&)> prepare;  // leaves the directory to list current
  int entriesBefore;                             // delivered before the end
  int pagesInUse;                                // pages 0 .. n - 1
};

class ListingEnd : public FileSystemTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ListingEnd, CarriesTheBitmapInsteadOfLeavingTheCallersBytes) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  GetParam().prepare(*this);

  Octets entry = Junk();
  short r = LkFirstFile(s(), b(), entry.data());
  for (int delivered = 0; delivered < GetParam().entriesBefore; ++delivered) {
    ASSERT_GT(r, 0) << "entry " << delivered;
    entry = Junk();
    r = LkNextFile(s(), b(), entry.data());
  }
  EXPECT_EQ(r, VESK_NONE);
  EXPECT_EQ(ListedBitmap(entry), BitmapOfFirstPages(GetParam().pagesInUse));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, ListingEnd,
    ::testing::Values(EndCase{"EmptyRoot", [](FileSystemTest&) {}, 0, 1},
                      EndCase{"AfterTheLastEntryOfTheRoot",
                              [](FileSystemTest& t) { ASSERT_EQ(t.Put("ONE", 1, Pattern(40, 3)), 40); }, 1, 3},
                      EndCase{"EmptySubDirectory",
                              [](FileSystemTest& t) {
                                ASSERT_EQ(t.MakeDir("SUB"), VESK_OK);
                                ASSERT_EQ(t.ChangeDir({"SUB"}), VESK_OK);
                              },
                              2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the stored name of the entry at `offset` of the packet on `page` begin with
// the zero byte, as another writer of the format may leave it.
void ZeroFirstNameByte(FileSystemTest& t, int page, std::size_t offset) {
  Octets image = t.Image();
  PagePacket packet = PacketAt(image, page);
  ASSERT_TRUE(packet.ok);
  ASSERT_NE(packet.data[offset], 0);
  packet.data[offset] = 0;
  SetPacket(image, page, packet.data);
  t.SetImage(image);
  fs::ResetPageCache();
}

constexpr std::size_t kFirstEntry = fs::device_layout::kSlotSize;  // after the control entry

struct ZeroNameCase {
  const char* name;
  // Builds the device and zeroes one name; leaves the directory to list current.
  std::function<void(FileSystemTest&)> prepare;
  std::vector<std::string> listing;
};

class ZeroName : public FileSystemTest, public ::testing::WithParamInterface<ZeroNameCase> {};

TEST_P(ZeroName, EndsTheListingInTheRootsFirstPacketAndIsDeliveredElsewhere) {
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  GetParam().prepare(*this);
  EXPECT_EQ(List(), GetParam().listing);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ZeroName,
    ::testing::Values(
        ZeroNameCase{"RootFirstPacket",
                     [](FileSystemTest& t) {
                       ASSERT_EQ(t.Put("FILE", 1, Pattern(10, 1)), 10);
                       ASSERT_EQ(t.Put("LAST", 2, Pattern(10, 2)), 10);
                       ZeroFirstNameByte(t, 0, kFirstEntry + fs::device_layout::kSlotSize);
                     },
                     {"FILE.1"}},
        // The root's first packet holds three entries; the fourth is on its second page.
        ZeroNameCase{"RootSecondPacket",
                     [](FileSystemTest& t) {
                       for (int i = 0; i < 4; ++i) ASSERT_EQ(t.Put("F" + std::to_string(i), i, {}), 0);
                       const PagePacket root = PacketAt(t.Image(), 0);
                       ASSERT_TRUE(root.ok);
                       ZeroFirstNameByte(t, root.data.back(), 0);
                     },
                     {"F0.0", "F1.1", "F2.2", std::string("\0" "3", 2) + ".3"}},
        ZeroNameCase{"SubDirectory",
                     [](FileSystemTest& t) {
                       ASSERT_EQ(t.MakeDir("DIR"), VESK_OK);
                       ASSERT_EQ(t.ChangeDir({"DIR"}), VESK_OK);
                       ASSERT_EQ(t.Put("SUBF", 1, Pattern(5, 1)), 5);
                       Octets entry = Junk();
                       ASSERT_EQ(LkFirstFile(t.s(), t.b(), entry.data()), VESK_FS_ENTRY_FOUND);
                       ZeroFirstNameByte(t, entry[fs::file_entry_layout::kStartPage], kFirstEntry);
                     },
                     {"./", "../", std::string("\0" "UBF", 4) + ".1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The directory calls write a directory's first packet through LkWriteFile with
// handle record 4, which only the internal-call flag opens; callers have 0 to 3.
struct InternalCase {
  const char* name;
  bool internalFlag;
  short handle;
  short expected;
};

class InternalHandle : public FileSystemTest, public ::testing::WithParamInterface<InternalCase> {};

TEST_P(InternalHandle, IsTakenOnlyUnderTheInternalCallFlag) {
  const InternalCase c = GetParam();
  Use(kNvram16);
  ASSERT_EQ(Format(), VESK_OK);
  const PortStateBlock port = GetPortBlock(s(), b());
  ASSERT_TRUE(port);
  const Octets name = Entry("INTL", 1);
  fs::StartRecord(fs::Handle(port, fs::handle_layout::kDirectoryRecord), name.data(), 1);
  port.setInternalCall(c.internalFlag ? 1 : 0);
  Octets data = Pattern(40, 9);

  EXPECT_EQ(LkWriteFile(s(), b(), c.handle, data.data(), static_cast<short>(data.size())), c.expected);

  port.setInternalCall(0);
  const bool written = c.expected == static_cast<short>(data.size());
  EXPECT_EQ(List(), written ? std::vector<std::string>{"INTL.1"} : std::vector<std::string>{});
  if (written) {
    Octets entry = Junk();
    ASSERT_EQ(LkFirstFile(s(), b(), entry.data()), VESK_FS_ENTRY_FOUND);
    EXPECT_EQ(entry[fs::file_entry_layout::kPageCount], 0) << "an internal write stores no page count";
    EXPECT_FALSE(fs::Handle(port, fs::handle_layout::kDirectoryRecord).inUse()) << "the write releases the record";
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, InternalHandle,
                         ::testing::Values(InternalCase{"RecordFourUnderTheFlag", true, 4, 40},
                                           InternalCase{"RecordFourWithoutTheFlag", false, 4, VESK_FS_BAD_HANDLE},
                                           InternalCase{"RecordFiveUnderTheFlag", true, 5, VESK_FS_BAD_HANDLE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::testing
