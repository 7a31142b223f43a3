// The file calls end to end on the simulated bus: listings, directories, handles,
// reading, writing, deletion, attributes and renaming, with the faults that were
// mended (stale rename targets, handles of deleted files, zero names, bad sizes, a
// name that appears between create and write, directory packets of a wrong length).
#include <gtest/gtest.h>

#include <cstring>

#include "bus/memory_selection.h"
#include "fs/core/bitmap.h"
#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

// Most tests call Fresh first and end with Checked. The small helpers build the directory entry
// themselves, so a test that needs bytes the library writes back into the entry calls the Lk
// function with its own buffer.
class FileCalls : public FileSystemTest {
 protected:
  // A failed ASSERT here leaves only this helper: the calling test still runs on, so its later
  // failures may just follow from the format.
  void Fresh(const FsFamily& f = kNvram16) {
    Use(f);
    ASSERT_EQ(Format(), VESK_OK);
  }
  // Returns the raw handle or the negative result. The caller has to close the handle, and handle
  // numbers in later expectations depend on those still open.
  short Open(const std::string& name, int extension) {
    Octets entry = Entry(name, extension);
    return LkOpenFile(s(), b(), entry.data());
  }
  // The entry is local, so what the call fills in is lost; the special-file test needs those bytes
  // and calls LkCreateFile directly.
  short Create(const std::string& name, int extension, short* allowance) {
    Octets entry = Entry(name, extension);
    return LkCreateFile(s(), b(), allowance, entry.data());
  }
  short Write(short h, const Octets& data) {
    Octets copy = data;
    return LkWriteFile(s(), b(), h, copy.data(), static_cast<short>(copy.size()));
  }
  // Both checks are EXPECTs, so the state comes back even when it is invalid, and a caller that
  // looks into its maps with at() may then throw.
  ImageState Checked() {
    ImageState state = State();
    EXPECT_TRUE(state.valid) << state.problem;
    EXPECT_EQ(state.leaked(), 0);
    return state;
  }
};

// ---- listing and directories --------------------------------------------------------

TEST_F(FileCalls, ARootOfTwoPagesListsInChainOrderAndStartsOver) {
  Fresh();
  // Each file has no data but still takes a page. The root packet holds the 7-byte control entry,
  // three 7-byte entries and the pointer, 29 bytes in all, so N3 and N4 go to a second page and
  // the listing must follow the chain.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Put("N" + std::to_string(i), i, {}), 0);
  Octets entry(40, 0);
  EXPECT_EQ(LkFirstFile(s(), b(), entry.data()), VESK_FS_ENTRY_FOUND);
  EXPECT_EQ(entry[0], 'N');
  EXPECT_EQ(entry[1], '0');
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(LkNextFile(s(), b(), entry.data()), VESK_OK);
    EXPECT_EQ(entry[1], '0' + i);
    EXPECT_EQ(entry[4], i);
  }
  // Seven pages in use: root, five files, the root's second page.
  EXPECT_EQ(entry[8], 0x7F);
  // The end of the list is reported once; the call after it begins again and answers like
  // LkFirstFile, with VESK_FS_ENTRY_FOUND instead of VESK_OK.
  EXPECT_EQ(LkNextFile(s(), b(), entry.data()), VESK_NONE);
  EXPECT_EQ(LkNextFile(s(), b(), entry.data()), VESK_FS_ENTRY_FOUND);
  Checked();
}

// The root lists no dot entries even when empty, while a subdirectory shows both. Making "sub" and
// entering "SUB" also shows that names match without regard to case.
TEST_F(FileCalls, AnEmptySubDirectoryListsDotAndDotDot) {
  Fresh();
  EXPECT_EQ(List(), std::vector<std::string>{});
  ASSERT_EQ(MakeDir("sub"), VESK_OK);
  ASSERT_EQ(ChangeDir({"SUB"}), VESK_OK);
  EXPECT_EQ(List(), (std::vector<std::string>{"./", "../"}));
  ASSERT_EQ(ChangeDir({".."}, true), VESK_OK);
  EXPECT_EQ(List(), (std::vector<std::string>{"SUB/"}));
  Checked();
}

struct PathCase {
  const char* what;
  std::vector<std::string> elements;
  // True walks from the current directory, false from the root.
  bool relative;
  short result;
  // The depth read back from path[0]. Each case starts in /A, so 1 means that the path did not
  // move.
  int depthAfter;
};

class ChangeDirectory : public FileCalls, public ::testing::WithParamInterface<PathCase> {};

// The walk starts in /A, which holds the directory B and the file FILE.1. The path is read back
// through the library, so a failed change that had moved part of the way would show in the depth.
TEST_P(ChangeDirectory, SetsThePathOrLeavesItAsItWas) {
  Fresh();
  ASSERT_EQ(MakeDir("A"), VESK_OK);
  ASSERT_EQ(ChangeDir({"A"}), VESK_OK);
  ASSERT_EQ(MakeDir("B"), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, {1}), 1);
  EXPECT_EQ(ChangeDir(GetParam().elements, GetParam().relative), GetParam().result);
  Octets path(42, 0);
  // With VESK_DIRECTORY_READ the call fills the buffer with the current path instead of setting
  // one.
  ASSERT_EQ(LkChangeDirectory(s(), b(), VESK_DIRECTORY_READ, path.data()), VESK_OK);
  EXPECT_EQ(path[0], GetParam().depthAfter);
  EXPECT_EQ(path[1], '\\');
}

// ParentOfRoot takes one valid step from /A to the root and fails on the second; the expected
// depth of 1 shows that the first step is not kept. "Current" carries a trailing blank, which must
// not spoil the match.
INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeDirectory,
    ::testing::Values(PathCase{"Current", {". "}, true, VESK_OK, 1}, PathCase{"Root", {}, false, VESK_OK, 0},
                      PathCase{"Child", {"b"}, true, VESK_OK, 2}, PathCase{"Absolute", {"A", "B"}, false, VESK_OK, 2},
                      PathCase{"ParentOfRoot", {"..", ".."}, true, VESK_FS_PATH_NOT_FOUND, 1},
                      PathCase{"Missing", {"NONE"}, true, VESK_FS_PATH_NOT_FOUND, 1},
                      PathCase{"AFileIsNoDirectory", {"FILE"}, true, VESK_FS_PATH_NOT_FOUND, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FileCalls, ADeviceChangeSendsThePortBackToTheRoot) {
  Fresh();
  const int first = device;
  ASSERT_EQ(MakeDir("A"), VESK_OK);
  ASSERT_EQ(ChangeDir({"A"}), VESK_OK);
  // The second device is never formatted, yet reading the path succeeds.
  const int other = bus.AddDevice(kNvram16.family, 0x777);
  MakeCurrent(other);
  Octets path(42, 0);
  ASSERT_EQ(LkChangeDirectory(s(), b(), VESK_DIRECTORY_READ, path.data()), VESK_OK);
  EXPECT_EQ(path[0], 0);
  // Returning to the first device does not bring /A back: the path is dropped at the change, not
  // remembered for each device.
  MakeCurrent(first);
  ASSERT_EQ(LkChangeDirectory(s(), b(), VESK_DIRECTORY_READ, path.data()), VESK_OK);
  EXPECT_EQ(path[0], 0);
}

// The order matters: SAME must hold IN.0 for the refusal as not empty, and must be emptied before
// the removal can succeed. The file SAME.5 stays throughout, which accounts for the one file left
// at the end.
TEST_F(FileCalls, MakeAndRemoveDirectoryRules) {
  Fresh(kNvram64);
  ASSERT_EQ(Put("SAME", 5, {1, 2}), 2);
  EXPECT_EQ(MakeDir("SAME"), VESK_OK) << "a file of the name does not prevent it";
  EXPECT_EQ(MakeDir("same"), VESK_FS_EXISTS);
  EXPECT_EQ(MakeDir("a.b"), VESK_FS_BAD_NAME);
  ASSERT_EQ(ChangeDir({"SAME"}), VESK_OK);
  ASSERT_EQ(Put("IN", 0, {9}), 1);
  ASSERT_EQ(ChangeDir({}), VESK_OK);
  EXPECT_EQ(RemoveDir("SAME"), VESK_FS_NOT_EMPTY);
  EXPECT_EQ(RemoveDir("NONE"), VESK_FS_NOT_FOUND);
  Octets entry = Entry("SAME", 127);
  EXPECT_EQ(LkDeleteFile(s(), b(), entry.data()), VESK_FS_BAD_NAME) << "directories are removed as directories";
  // Operation 2 is no known directory operation and is refused as such, although SAME exists and
  // is not empty.
  EXPECT_EQ(LkDirectoryMR(s(), b(), 2, reinterpret_cast<char*>(entry.data())), VESK_FS_BAD_OPERATION);
  ASSERT_EQ(ChangeDir({"SAME"}), VESK_OK);
  ASSERT_EQ(Remove("IN", 0), VESK_OK);
  ASSERT_EQ(ChangeDir({".."}, true), VESK_OK);
  EXPECT_EQ(RemoveDir("SAME"), VESK_OK);
  const ImageState state = Checked();
  EXPECT_TRUE(state.directories.empty());
  EXPECT_EQ(state.files.size(), 1u);
}

// D0 lies at depth 1 and D9 at depth 10, so DEEP would be the eleventh level.
TEST_F(FileCalls, DirectoriesStopAtTenLevelsWithoutReadingMemory) {
  Fresh(kNvram64);
  for (int level = 0; level < 10; ++level) {
    ASSERT_EQ(MakeDir("D" + std::to_string(level)), VESK_OK);
    ASSERT_EQ(ChangeDir({"D" + std::to_string(level)}, true), VESK_OK);
  }
  // Cleared after the ten levels are built, so that the slot count below covers the refused
  // MakeDir alone.
  bus.ResetCounters();
  EXPECT_EQ(MakeDir("DEEP"), VESK_FS_TOO_DEEP);
  EXPECT_EQ(Slots(), 0u);
  const ImageState state = Checked();
  EXPECT_EQ(state.directories.count("/D0/D1/D2/D3/D4/D5/D6/D7/D8/D9"), 1u);
}

// ---- handles, reading, writing ------------------------------------------------------

TEST_F(FileCalls, HandleNumbersAreTheLowestFreeRecords) {
  // There are four records, 0 to 3, and one file may hold them all at once. Closing a free record
  // gives the same VESK_FS_BAD_HANDLE as a number out of range; reading and writing tell the two
  // apart.
  Fresh();
  ASSERT_EQ(Put("F", 1, {1}), 1);
  for (short h = 0; h < 4; ++h) EXPECT_EQ(Open("F", 1), h);
  EXPECT_EQ(Open("F", 1), VESK_FS_NO_FREE_HANDLE);
  EXPECT_EQ(LkCloseFile(s(), b(), 2), VESK_OK);
  EXPECT_EQ(LkCloseFile(s(), b(), 2), VESK_FS_BAD_HANDLE);
  EXPECT_EQ(LkCloseFile(s(), b(), 4), VESK_FS_BAD_HANDLE);
  EXPECT_EQ(Open("F", 1), 2);
}

TEST_F(FileCalls, CreateReportsTheAllowanceAndRefusesExistingNames) {
  Fresh();
  short allowance = 0;
  ASSERT_EQ(Create("NEW", 1, &allowance), 0);
  // The root takes one of the 16 pages, leaving 15 of 28 data bytes. One more page is held back
  // although the root still has room for the entry: 420 − 28 = 392.
  EXPECT_EQ(allowance, 15 * 28 - 28);
  EXPECT_EQ(Create("NEW", 1, &allowance), VESK_FS_EXISTS) << "open under the same name";
  ASSERT_EQ(LkCloseFile(s(), b(), 0), VESK_OK);
  ASSERT_EQ(Put("OLD", 1, {}), 0);
  EXPECT_EQ(Create("old", 1, &allowance), VESK_FS_EXISTS);
  EXPECT_EQ(Open("X", 1), VESK_FS_NOT_FOUND);
  // Covers the whole test: the refused Create and Open calls, and the Put in between, must all
  // have given their records back.
  for (short h = 0; h < 4; ++h) EXPECT_EQ(LkCloseFile(s(), b(), h), VESK_FS_BAD_HANDLE) << "no handle left behind";
}

struct NameCase {
  const char* what;
  // Must hold at least four bytes, since the test copies exactly four.
  Octets name;
  int extension;
  short result;
};

class NamesAndExtensions : public FileCalls, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NamesAndExtensions, AreCheckedBeforeAnythingElse) {
  Fresh(kNvram16);
  Octets entry(40, 0);
  // The bytes go in as given, without the Entry helper, so that zero bytes and an extension with
  // its top bit set reach the call unchanged. The name takes bytes 0 to 3, the extension byte 4.
  std::memcpy(entry.data(), GetParam().name.data(), 4);
  entry[4] = static_cast<std::uint8_t>(GetParam().extension);
  short allowance = 0;
  EXPECT_EQ(LkCreateFile(s(), b(), &allowance, entry.data()), GetParam().result);
}

// A result of 0 is the first handle, so those names are accepted. A zero byte is refused only in
// first place. Extension 102 gets its own answer, VESK_FS_NOT_ALLOWED, because the extension is
// valid but not on this device, while 103 and 126 are bad names.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamesAndExtensions,
    ::testing::Values(NameCase{"LowerCaseAndPunctuation", {'a', 'b', '-', '1'}, 0, 0},
                      NameCase{"FullStop", {'a', 'b', '.', '1'}, 0, VESK_FS_BAD_NAME},
                      NameCase{"ZeroFirstByte", {0, 'A', 'B', 'C'}, 0, VESK_FS_BAD_NAME},
                      NameCase{"ZeroLaterByte", {'A', 0, 0, 0}, 0, 0},
                      NameCase{"Extension102OnKind1", {'A', ' ', ' ', ' '}, 102, VESK_FS_NOT_ALLOWED},
                      NameCase{"Extension103", {'A', ' ', ' ', ' '}, 103, VESK_FS_BAD_NAME},
                      NameCase{"Extension126", {'A', ' ', ' ', ' '}, 126, VESK_FS_BAD_NAME},
                      NameCase{"AttributeBitSet", {'A', ' ', ' ', ' '}, 0x81, VESK_FS_BAD_NAME}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FileCalls, ReadingChecksHandlesAndSizes) {
  Fresh();
  // 29 bytes are one more than a page holds, so the read crosses from one page to the next.
  const Octets data = Pattern(29, 2);
  ASSERT_EQ(Put("DATA", 3, data), 29);
  const short h = Open("DATA", 3);
  ASSERT_EQ(h, 0);
  // The filler 0xEE marks bytes that no read has touched.
  Octets buffer(64, 0xEE);
  EXPECT_EQ(LkReadFile(s(), b(), h, buffer.data(), -1), 29) << "the length alone";
  EXPECT_EQ(buffer[0], 0xEE);
  // Only −1 asks for the length. As an unsigned 16-bit number −2 would be 65534 and pass for a
  // buffer large enough.
  EXPECT_EQ(LkReadFile(s(), b(), h, buffer.data(), -2), VESK_FS_BUFFER_TOO_SMALL) << "never read as 65534";
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(LkReadFile(s(), b(), h, buffer.data(), 28), VESK_FS_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[28], 0xEE) << "nothing beyond the size";
  EXPECT_EQ(LkReadFile(s(), b(), h, buffer.data(), 29), 29);
  EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + 29), data);
  EXPECT_EQ(buffer[29], 0xEE) << "nothing beyond the file";
  EXPECT_EQ(LkReadFile(s(), b(), 4, buffer.data(), 64), VESK_FS_BAD_HANDLE);
  // Handle 1 is in range but free, 4 is out of range, and a handle from a create is in use but
  // only for writing: three different answers.
  EXPECT_EQ(LkReadFile(s(), b(), 1, buffer.data(), 64), VESK_FS_HANDLE_NOT_IN_USE);
  short allowance = 0;
  const short created = Create("NEW", 1, &allowance);
  ASSERT_EQ(created, 1);
  EXPECT_EQ(LkReadFile(s(), b(), created, buffer.data(), 64), VESK_FS_WRONG_USE);
}

TEST_F(FileCalls, WritingChecksHandlesAndLengths) {
  Fresh();
  ASSERT_EQ(Put("OLD", 1, {5}), 1);
  const short reader = Open("OLD", 1);
  Octets data = {1, 2, 3};
  EXPECT_EQ(LkWriteFile(s(), b(), reader, data.data(), 3), VESK_FS_HANDLE_FOR_READING);
  EXPECT_EQ(LkWriteFile(s(), b(), 4, data.data(), 3), VESK_FS_BAD_HANDLE);
  short allowance = 0;
  const short h = Create("NEW", 1, &allowance);
  // A negative length is refused without using up the handle, since the next write through it
  // succeeds.
  EXPECT_EQ(LkWriteFile(s(), b(), h, data.data(), -5), VESK_FS_BAD_OPERATION);
  EXPECT_EQ(LkWriteFile(s(), b(), h, data.data(), 3), 3);
  EXPECT_EQ(LkWriteFile(s(), b(), h, data.data(), 3), VESK_FS_HANDLE_NOT_IN_USE) << "the first write freed it";
  Checked();
}

struct SpaceCase {
  const char* what;
  int smallFiles;    // one-page files written first
  int bigLength;     // then this file
  // The length written, or the negative refusal; its sign selects which checks the test makes.
  short result;
};

class FreeSpace : public FileCalls, public ::testing::WithParamInterface<SpaceCase> {};

// 16 pages. Three small files fill the root's page; a fourth opens a directory page
// with room for three more entries.
TEST_P(FreeSpace, AFileNeedsItsPagesAndANewDirectoryPageWhenTheLastIsFull) {
  Fresh();
  for (int i = 0; i < GetParam().smallFiles; ++i) ASSERT_EQ(Put("F" + std::to_string(i), 0, {1}), 1) << i;
  const ImageState before = Checked();
  bus.ResetCounters();
  EXPECT_EQ(Put("BIG", 0, Pattern(GetParam().bigLength, 1)), GetParam().result);
  if (GetParam().result < 0) {
    // The refusal has to come before the first data page is copied, so the space for file and
    // directory must be reckoned up front.
    EXPECT_EQ(bus.Counters().copies_completed, 0u) << "refused without writing";
    EXPECT_TRUE(State().SameTree(before));
  } else {
    EXPECT_EQ(Checked().files.size(), before.files.size() + 1);
  }
}

// With four small files, the root, four file pages and a directory page leave 10 free: 280 bytes
// fit, 281 need an eleventh. With three, 12 pages are free but the full root needs a new directory
// page, so 12 data pages are refused and 11 fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpace,
    ::testing::Values(SpaceCase{"ExactlyEnoughWithRoomInTheDirectory", 4, 10 * 28, 10 * 28},
                      SpaceCase{"OnePageTooManyWithRoomInTheDirectory", 4, 10 * 28 + 1, VESK_FS_FULL},
                      SpaceCase{"ExactlyEnoughButTheDirectoryIsFull", 3, 12 * 28, VESK_FS_FULL},
                      SpaceCase{"OnePageLeftForTheDirectory", 3, 11 * 28, 11 * 28}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FileCalls, ANewDirectoryPageIsTheFirstFreePageAfterTheFile) {
  Fresh();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Put("F" + std::to_string(i), 0, {1}), 1);
  const Octets image0 = Image();
  ASSERT_EQ(PacketAt(image0, 0).data.size(), 29u) << "root page full";
  ASSERT_EQ(Put("NEXT", 0, Pattern(40, 1)), 40);
  const Octets image = Image();
  EXPECT_EQ(PacketAt(image, 0).data.back(), 6) << "file on 4 and 5, entry page 6";
  // The entry reads name, extension 0, first page 4 and length 2 pages, for 40 bytes at 28 a page.
  // The last byte is the pointer, 0 at the end of the chain.
  EXPECT_EQ(PacketAt(image, 6).data, (Octets{'N', 'E', 'X', 'T', 0, 4, 2, 0}));
  Checked();
}

TEST_F(FileCalls, ALocalBitmapDeviceWritesTheDataPagesAndPageZeroOnly) {
  Fresh();
  bus.ResetCounters();
  ASSERT_EQ(Put("ONE", 1, Pattern(50, 1)), 50);
  // 50 bytes take two data pages. The new entry and the bitmap share page 0, so a single further
  // copy updates both.
  EXPECT_EQ(bus.Counters().copies_completed, 3u);
}

// ---- deletion -----------------------------------------------------------------------

TEST_F(FileCalls, DeletingTheOnlyEntryOfAContinuationPageUnlinksAndFreesIt) {
  // F0 to F2 take pages 1 to 3 and fill the root; F3 takes page 4 and its entry opens page 5.
  // Removing F3 therefore frees both 4 and 5.
  Fresh();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Put("F" + std::to_string(i), 0, {1}), 1);
  ASSERT_EQ(PacketAt(Image(), 0).data.back(), 5);
  ASSERT_EQ(Remove("F3", 0), VESK_OK);
  const ImageState state = Checked();
  EXPECT_EQ(PacketAt(Image(), 0).data.back(), 0);
  EXPECT_EQ(state.inUse, (std::set<int>{0, 1, 2, 3}));
  ASSERT_EQ(Remove("F1", 0), VESK_OK);
  // One 7-byte entry less: 29 − 7 = 22. The entries behind F1 move up, so no gap is left.
  EXPECT_EQ(PacketAt(Image(), 0).data.size(), 22u);
  EXPECT_EQ(List(), (std::vector<std::string>{"F0.0", "F2.0"}));
}

TEST_F(FileCalls, AReadOnlyFileIsNotDeletedUntilItsAttributeIsCleared) {
  Fresh();
  ASSERT_EQ(Put("KEEP", 2, {1, 2}), 2);
  EXPECT_EQ(SetAttribute("KEEP", 2, 2), VESK_FS_BAD_OPERATION);
  ASSERT_EQ(SetAttribute("keep", 2, 1), VESK_OK);
  const short h = Open("KEEP", 2);
  // The zero count below covers two calls: setting an attribute that is already set writes
  // nothing, nor does the refused delete.
  bus.ResetCounters();
  EXPECT_EQ(SetAttribute("KEEP", 2, 1), VESK_OK);
  EXPECT_EQ(Remove("KEEP", 2), VESK_FS_READ_ONLY);
  EXPECT_EQ(bus.Counters().copies_completed, 0u) << "nothing written";
  Octets buffer(8);
  EXPECT_EQ(LkReadFile(s(), b(), h, buffer.data(), 8), 2) << "handle still open";
  ASSERT_EQ(SetAttribute("KEEP", 2, 0), VESK_OK);
  EXPECT_EQ(Remove("KEEP", 2), VESK_OK);
  Checked();
}

TEST_F(FileCalls, DirectoryAttributes) {
  Fresh();
  ASSERT_EQ(MakeDir("DIR"), VESK_OK);
  // Files and directories take different values: 1 is for files and refused here, 2 is for
  // directories and refused on a file. State() reports the directory's attribute as 1, not 2.
  EXPECT_EQ(SetAttribute("DIR", 127, 1), VESK_FS_BAD_OPERATION);
  EXPECT_EQ(SetAttribute("DIR", 127, 2), VESK_OK);
  EXPECT_EQ(State().attributes.at("/DIR"), 1);
  EXPECT_EQ(List(), (std::vector<std::string>{"DIR/"}));
  EXPECT_EQ(SetAttribute("NONE", 1, 1), VESK_FS_NOT_FOUND);
}

TEST_F(FileCalls, DeletingAFileReleasesEveryHandleOfItAndOnlyOfIt) {
  Fresh();
  ASSERT_EQ(Put("GONE", 1, {1}), 1);
  ASSERT_EQ(Put("STAY", 1, {2}), 1);
  ASSERT_EQ(Open("GONE", 1), 0);
  ASSERT_EQ(Open("STAY", 1), 1);
  // The second handle on GONE lies beyond the one on STAY, so a search that stopped at the first
  // match, or released all records, would show.
  ASSERT_EQ(Open("GONE", 1), 2);
  ASSERT_EQ(Remove("GONE", 1), VESK_OK);
  Octets buffer(8);
  EXPECT_EQ(LkReadFile(s(), b(), 0, buffer.data(), 8), VESK_FS_HANDLE_NOT_IN_USE);
  EXPECT_EQ(LkReadFile(s(), b(), 2, buffer.data(), 8), VESK_FS_HANDLE_NOT_IN_USE);
  EXPECT_EQ(LkReadFile(s(), b(), 1, buffer.data(), 8), 1);
  Checked();
}

// ---- renaming -----------------------------------------------------------------------

TEST_F(FileCalls, RenameRules) {
  Fresh();
  ASSERT_EQ(Put("OLD", 1, {1}), 1);
  ASSERT_EQ(Put("TAKN", 1, {2}), 1);
  // A file's own name counts as taken, too.
  EXPECT_EQ(Rename("OLD", 1, "OLD", 1), VESK_FS_EXISTS);
  EXPECT_EQ(Rename("OLD", 1, "TAKN", 1), VESK_FS_EXISTS);
  EXPECT_EQ(Rename("OLD", 1, "BAD", 103), VESK_FS_BAD_NAME);
  EXPECT_EQ(Rename("OLD", 1, "ADD", 100), VESK_FS_BAD_NAME);
  ASSERT_EQ(SetAttribute("OLD", 1, 1), VESK_OK);
  // The read-only attribute blocks deletion but not renaming, and the new name is stored in upper
  // case.
  EXPECT_EQ(Rename("OLD", 1, "new", 9), VESK_OK);
  const ImageState state = Checked();
  EXPECT_EQ(state.attributes.at("/NEW.9"), 1) << "stays read-only";
  EXPECT_EQ(state.files.count("/OLD.1"), 0u);
  short allowance = 0;
  // MADE has a handle but no directory entry before its first write, so there is nothing to
  // rename.
  const short created = Create("MADE", 1, &allowance);
  Octets target = Entry("ANY", 1);
  EXPECT_EQ(LkReNameFile(s(), b(), created, target.data()), VESK_FS_NOT_FOUND);
  EXPECT_EQ(LkReNameFile(s(), b(), 3, target.data()), VESK_FS_HANDLE_NOT_IN_USE);
  EXPECT_EQ(LkReNameFile(s(), b(), -1, target.data()), VESK_FS_BAD_HANDLE);
}

// The page and offset stored at open time go stale when an entry before it in the
// same page is deleted; the rename must find the entry again, not write at the old
// place (which would now hold the continuation pointer).
TEST_F(FileCalls, RenameAfterADeleteInTheSamePageRenamesTheRightEntry) {
  Fresh();
  ASSERT_EQ(Put("A", 1, {1}), 1);
  ASSERT_EQ(Put("B", 1, {2}), 1);
  const short h = Open("B", 1);
  // B's entry starts at offset 14 of the root packet, after the control entry and A. Removing A
  // moves it to offset 7 and puts the pointer at 14.
  ASSERT_EQ(Remove("A", 1), VESK_OK);
  Octets target = Entry("C", 1);
  ASSERT_EQ(LkReNameFile(s(), b(), h, target.data()), VESK_OK);
  const ImageState state = Checked();
  EXPECT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.files.at("/C.1"), Octets{2});
}

TEST_F(FileCalls, RenameAfterAFormatFindsNothing) {
  Fresh();
  ASSERT_EQ(Put("A", 1, {1}), 1);
  const short h = Open("A", 1);
  ASSERT_EQ(Format(), VESK_OK);
  Octets target = Entry("C", 1);
  // The answer is VESK_FS_NOT_FOUND rather than VESK_FS_HANDLE_NOT_IN_USE: the handle outlives the
  // format, but its entry is gone.
  EXPECT_EQ(LkReNameFile(s(), b(), h, target.data()), VESK_FS_NOT_FOUND);
  EXPECT_EQ(Checked().files.size(), 0u);
}

// A create on one device and the write on another that has the name already must
// not leave two entries of one name.
TEST_F(FileCalls, WriteRefusesANameThatAppearedSinceTheCreate) {
  Fresh();
  const int first = device;
  const int second = bus.AddDevice(kNvram16.family, 0x999);
  // State() and Checked() look at this device, while MakeCurrent selects the one the calls reach.
  // It stays on the second device so that the final check inspects the one the write was aimed at.
  device = second;
  MakeCurrent(second);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("TWIN", 1, {7}), 1);
  MakeCurrent(first);
  short allowance = 0;
  const short h = Create("TWIN", 1, &allowance);
  ASSERT_EQ(h, 0);
  MakeCurrent(second);
  Octets data = {1, 2};
  EXPECT_EQ(LkWriteFile(s(), b(), h, data.data(), 2), VESK_FS_EXISTS);
  const ImageState state = Checked();
  EXPECT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.files.at("/TWIN.1"), Octets{7});
}

// ---- one-page special files ---------------------------------------------------------

TEST_F(FileCalls, ASpecialFileTakesATopPageAndDeliversItsExtraBytes) {
  Fresh(kExtraBytes);
  Octets extra = {1, 2, 3, 4, 5, 6, 7, 8};
  Octets extraArea = Image(VSIM_AREA_EXTRA);
  // Only the top four pages, 12 to 15, get the known bytes, 8 for each page.
  for (int page = 12; page < 16; ++page) std::copy(extra.begin(), extra.end(), extraArea.begin() + page * 8);
  SetImage(extraArea, VSIM_AREA_EXTRA);
  Octets entry = Entry("SPEC", 101);
  short allowance = 0;
  const short h = LkCreateFile(s(), b(), &allowance, entry.data());
  ASSERT_EQ(h, 0);
  EXPECT_EQ(allowance, 28);
  // The page is chosen at create time and returned in entry[5], with its extra bytes from entry[8]
  // on, before any data is written.
  EXPECT_GE(entry[5], 12);
  EXPECT_EQ(Octets(entry.begin() + 8, entry.begin() + 16), extra);
  Octets other = Entry("SPC2", 101);
  // Neither file is written yet, so the bitmap cannot tell that the first page is taken; the open
  // handles have to be considered.
  ASSERT_EQ(LkCreateFile(s(), b(), &allowance, other.data()), 1);
  EXPECT_NE(other[5], entry[5]) << "never a page promised to another open special file";
  Octets data = Pattern(29, 1);
  // One byte over the single page is refused, and the handle remains good for the shorter write
  // that follows.
  EXPECT_EQ(LkWriteFile(s(), b(), h, data.data(), 29), VESK_FS_FULL);
  data.resize(10);
  ASSERT_EQ(LkWriteFile(s(), b(), h, data.data(), 10), 10);
  // The device keeps its own extra bytes (a write counter among them): the read
  // delivers them as they are now.
  const Octets now = Image(VSIM_AREA_EXTRA);
  const Octets current(now.begin() + entry[5] * 8, now.begin() + entry[5] * 8 + 8);
  const short reader = Open("SPEC", 101);
  EXPECT_EQ(LkReadFile(s(), b(), reader, nullptr, -1), VESK_FS_BUFFER_TOO_SMALL) << "no room for the extra bytes";
  Octets buffer(40, 0);
  // The buffer must hold data and extra bytes, 10 + 8 = 18, so 17 is one short. The result still
  // counts only the 10 data bytes, and the extra bytes follow directly behind them.
  EXPECT_EQ(LkReadFile(s(), b(), reader, buffer.data(), 17), VESK_FS_BUFFER_TOO_SMALL);
  ASSERT_EQ(LkReadFile(s(), b(), reader, buffer.data(), 40), 10);
  EXPECT_EQ(Octets(buffer.begin(), buffer.begin() + 10), data);
  EXPECT_EQ(Octets(buffer.begin() + 10, buffer.begin() + 18), current);
}

// A one-page device keeps its bitmap in the root in every routine: writing the
// bitmap goes to page 0, never to the EPROM branch.
TEST_F(FileCalls, AOnePageDeviceKeepsItsBitmapInTheRoot) {
  Fresh(kOnePage);
  DeviceSpec spec;
  ASSERT_EQ(ReadDeviceMemory(s(), b(), &spec), VESK_OK);
  fs::BitmapCopy bitmap{};
  ASSERT_EQ(fs::ReadBitmap(s(), b(), spec, bitmap), VESK_OK);
  // Bit 0 stands for page 0, the root, which is the only page and in use.
  EXPECT_EQ(bitmap[0], 0x01);
  EXPECT_EQ(fs::WriteBitmap(s(), b(), spec, bitmap), VESK_OK);
  EXPECT_EQ(PacketAt(Image(), 0).data, (Octets{0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0}));
  // Even an empty file needs a page of its own, so nothing can be added here.
  EXPECT_EQ(Put("NONE", 1, {}), VESK_FS_FULL);
  EXPECT_EQ(MakeDir("NONE"), VESK_FS_FULL);
}

// EPROM devices are written only inside a program job; without one every writing
// call is refused and nothing is programmed.
struct EpromCase {
  const char* what;
  int family;
};

class EpromWithoutJob : public FileCalls, public ::testing::WithParamInterface<EpromCase> {};

// No file system exists on the device and handle 0 was never opened, yet the answer is
// VESK_FS_NO_JOB each time: the job is checked before names, entries and handles.
TEST_P(EpromWithoutJob, RefusesEveryWrite) {
  Use({GetParam().what, GetParam().family, 2, 4});
  short allowance = 0;
  Octets entry = Entry("FILE", 1);
  EXPECT_EQ(Format(), VESK_FS_NO_JOB);
  EXPECT_EQ(LkCreateFile(s(), b(), &allowance, entry.data()), VESK_FS_NO_JOB);
  EXPECT_EQ(Remove("FILE", 1), VESK_FS_NO_JOB);
  EXPECT_EQ(SetAttribute("FILE", 1, 1), VESK_FS_NO_JOB);
  Octets data = {1};
  EXPECT_EQ(LkWriteFile(s(), b(), 0, data.data(), 1), VESK_FS_NO_JOB);
  EXPECT_EQ(bus.Counters().bytes_programmed, 0u);
  EXPECT_EQ(bus.Counters().program_pulses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, EpromWithoutJob,
                         ::testing::Values(EpromCase{"Kind2", 0x09}, EpromCase{"Kind3", 0x0B}, EpromCase{"Kind4", 0x12}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vesk::testing
