// Add files on EPROM devices: appends, writes at offsets, termination, and the mended
// faults (room checked first, calls taken back whole, walks in the job's view).
#include <gtest/gtest.h>

#include <array>

#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

class AddFile : public EpromTest {
 protected:
  void SetUp() override {
    EpromTest::SetUp();
    Use(kEprom16);
    FormatProgrammed();
    ASSERT_EQ(Job(), VESK_OK);
  }
  // Page `page` of the data image after programming.
  Octets PageBytes(int page) {
    const Octets data = Image();
    return Octets(data.begin() + 32 * page, data.begin() + 32 * (page + 1));
  }
  Octets Read(const std::string& name) {
    Octets back;
    const short r = Get(name, 100, &back);
    EXPECT_GE(r, 0) << name;
    return back;
  }
  static Octets Filled(int count, std::uint8_t value) { return Octets(static_cast<std::size_t>(count), value); }
};

// 30 bytes into a new file: positions 1..28 of the start page, its link names the
// next free page, which gets positions 1 and 2; the entry's page count stays 0.
TEST_F(AddFile, ANewFileOfThirtyBytesTakesTwoLinkedPages) {
  const Octets data = Pattern(30, 5);
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, data), 30);
  ASSERT_EQ(Program(), VESK_OK);
  const Octets first = PageBytes(1);
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(Octets(first.begin() + 1, first.begin() + 29), Octets(data.begin(), data.begin() + 28));
  EXPECT_EQ(first[29], 2);  // the lowest free page when the link was made
  const Octets second = PageBytes(2);
  EXPECT_EQ(second[1], data[28]);
  EXPECT_EQ(second[2], data[29]);
  EXPECT_EQ(second[3], 0xFF);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  Octets expected = data;
  expected.resize(56, 0xFF);
  EXPECT_EQ(state.files.at("/LOG.100"), expected);
}

TEST_F(AddFile, AppendingToAFullPageTakesANewPageAtOnce) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(28, 1)), 28);
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(5, 2)), 5);
  Octets expected = Pattern(28, 1);
  const Octets tail = Pattern(5, 2);
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected.resize(56, 0xFF);
  EXPECT_EQ(Read("LOG"), expected);  // read in the job's view, before programming
  ASSERT_EQ(Program(), VESK_OK);
  fs::ResetPageCache();
  EXPECT_EQ(Read("LOG"), expected);
}

// Bytes of value 0xFF look unwritten: the next append starts on them.
TEST_F(AddFile, TrailingBytesOfValueFFAreOverwrittenByTheNextAppend) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Octets{1, 2, 0xFF, 0xFF}), 4);
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Octets{9}), 1);
  const Octets back = Read("LOG");
  EXPECT_EQ(Octets(back.begin(), back.begin() + 4), (Octets{1, 2, 9, 0xFF}));
}

// op 0 beyond the end of the chain adds linked pages up to the offset; the positions
// in between stay unwritten. Inside the data it ANDs.
TEST_F(AddFile, WritesAtAnOffsetFillGapsAndAndIntoTheData) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Filled(3, 0xF0)), 3);
  ASSERT_EQ(AddFileWrite("LOG", 0, 60, Octets{7}), 1);
  ASSERT_EQ(AddFileWrite("LOG", 0, 1, Octets{0x3C}), 1);
  ASSERT_EQ(Program(), VESK_OK);
  fs::ResetPageCache();
  const Octets back = Read("LOG");
  ASSERT_EQ(back.size(), 84u);
  EXPECT_EQ(back[0], 0xF0);
  EXPECT_EQ(back[1], 0xF0 & 0x3C);
  EXPECT_EQ(back[2], 0xF0);
  EXPECT_EQ(back[60], 7);
  EXPECT_EQ(Octets(back.begin() + 3, back.begin() + 60), Filled(57, 0xFF));
}

// A write at an offset that crosses into the chain's next page follows the existing
// link instead of linking a new page over it.
TEST_F(AddFile, AnOffsetWriteAcrossPagesFollowsTheChain) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Filled(40, 0xFF - 1)), 40);
  ASSERT_EQ(AddFileWrite("LOG", 0, 26, Filled(4, 0x0F)), 4);
  ASSERT_EQ(Program(), VESK_OK);
  fs::ResetPageCache();
  const Octets back = Read("LOG");
  ASSERT_EQ(back.size(), 56u);
  for (int i = 26; i < 30; ++i) EXPECT_EQ(back[static_cast<std::size_t>(i)], 0x0E) << i;
  EXPECT_EQ(back[39], 0xFE);
}

TEST_F(AddFile, APageThatWouldBe255EndsTheCall) {
  // On a 256-page device with every page but 255 in use, a new page cannot be linked.
  bus.ClearFaults();
  Use(kEprom256, 0x9191);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Filled(28, 1)), 28);
  unsigned char* jobBitmap = b() + 2499 + 8;
  for (int byte = 0; byte < 32; ++byte) jobBitmap[byte] = 0xFF;
  jobBitmap[31] = 0x7F;  // only page 255 free
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  EXPECT_EQ(AddFileWrite("LOG", 1, 0, Octets{1}), VESK_FS_FULL);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

// The room a call needs is checked before its first byte; nothing of the call stays.
TEST_F(AddFile, ACallWithoutRoomWritesNothing) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(10, 1)), 10);
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  EXPECT_EQ(AddFileWrite("LOG", 1, 0, Pattern(28 * 15, 2)), VESK_FS_FULL);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

TEST_F(AddFile, TerminatedFilesTakeNoMoreBytes) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(30, 1)), 30);
  ASSERT_EQ(Terminate("LOG"), VESK_OK);
  // The entry now has a page count: an open record sees it.
  EXPECT_EQ(AddFileWrite("LOG", 1, 0, Octets{1}), VESK_FS_ADD_FILE_CLOSED);
  EXPECT_EQ(Terminate("LOG"), VESK_FS_ADD_FILE_CLOSED);
  ASSERT_EQ(Program(), VESK_OK);
  fs::ResetPageCache();
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  Octets expected = Pattern(30, 1);
  expected.resize(56, 0xFF);
  EXPECT_EQ(state.files.at("/LOG.100"), expected);
  EXPECT_EQ(Read("LOG"), expected);
}

// Termination in the same job as the bytes: the walk follows the pending link, so both
// pages become packets, the second with link 0, and the entry gets page count 2.
TEST_F(AddFile, TerminationFollowsLinksPendingInTheJob) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(30, 1)), 30);
  ASSERT_EQ(Terminate("LOG"), VESK_OK);
  EXPECT_EQ(JobEntry(1)[0], 4);
  EXPECT_EQ(JobEntry(1)[1], 29);
  EXPECT_EQ(JobEntry(2)[0], 4);
  EXPECT_EQ(JobEntry(2)[2 + 28], 0);  // page byte 29: the link
  std::vector<std::string> listing = List();
  ASSERT_EQ(listing.size(), 1u);
  Octets entry = Entry("LOG", 100);
  ASSERT_EQ(LkFirstFile(s(), b(), entry.data()), VESK_FS_ENTRY_FOUND);
  EXPECT_EQ(entry[6], 2);
}

TEST_F(AddFile, APageOfTheChainThatIsProgrammedAsAPacketIsRefused) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(5, 1)), 5);
  ASSERT_EQ(Program(), VESK_OK);
  ASSERT_EQ(Job(), VESK_OK);
  // Byte 0 of the start page programmed: the file was terminated elsewhere.
  Octets data = Image();
  data[32] = 0x1D;
  SetImage(data);
  fs::ResetPageCache();
  EXPECT_EQ(AddFileWrite("LOG", 1, 0, Octets{1}), VESK_FS_ADD_FILE_CLOSED);
  EXPECT_EQ(Terminate("LOG"), VESK_FS_ADD_FILE_CLOSED);
}

TEST_F(AddFile, ARedirectedPageCannotBeTerminated) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(5, 1)), 5);
  ASSERT_EQ(Program(), VESK_OK);
  Octets status = Image(VSIM_AREA_STATUS);
  status[static_cast<std::size_t>(layout().RedirectionAddress(1))] = static_cast<std::uint8_t>(~9);
  SetImage(status, VSIM_AREA_STATUS);
  fs::ResetPageCache();
  ASSERT_EQ(Job(), VESK_OK);
  EXPECT_EQ(Terminate("LOG"), VESK_FS_ADD_FILE_CLOSED);
}

// A retry through the handle of a new file never adds a second entry of its name: the
// first call fails after the entry is in the job (its start page holds a pending
// packet, which add-file bytes cannot go into) and takes the entry back; the retry
// makes it once.
TEST_F(AddFile, ARetriedFirstWriteMakesOneEntry) {
  Octets entry = Entry("NEW", 100);
  short allowance = 0;
  const short h = LkCreateFile(s(), b(), &allowance, entry.data());
  ASSERT_GE(h, 0);
  JobEntry(1)[0] = 1;  // page 1, free in the bitmap, with a stray pending packet
  JobEntry(1)[1] = 0;
  Octets small = Pattern(3, 1);
  EXPECT_EQ(LkWriteAddFile(s(), b(), h, 1, 0, small.data(), 3), VESK_FS_ADD_FILE_CLOSED);
  JobEntry(1)[0] = 0;
  EXPECT_EQ(LkWriteAddFile(s(), b(), h, 1, 0, small.data(), 3), 3);
  LkCloseFile(s(), b(), h);
  EXPECT_EQ(List(), std::vector<std::string>{"NEW.100"});
  Octets expected = small;
  expected.resize(28, 0xFF);
  EXPECT_EQ(Read("NEW"), expected);
}

TEST_F(AddFile, ANewFileLargerThanTheFreeSpaceIsRefusedBeforeItsEntry) {
  EXPECT_EQ(AddFileWrite("BIG", 1, 0, Pattern(28 * 15 + 1, 1)), VESK_FS_FULL);
  EXPECT_EQ(List(), std::vector<std::string>{});
  EXPECT_EQ(AddFileWrite("BIG", 1, 0, Pattern(28 * 15, 1)), 28 * 15);
}

// A first write that fails for want of room after the new file's entry is in the
// job (here its offset lies past the last free page) takes the entry back too: the
// job is as before the call, the directory lists nothing, and the handle can write
// the file afresh.
TEST_F(AddFile, AFailedFirstWriteLeavesNoEntry) {
  struct Case {
    const char* what;
    int operation;
    int offset;
    int length;
  };
  for (const Case& c : {Case{"offset past the free pages", 0, 28 * 15, 1},
                        Case{"gap and data past the free pages", 0, 28 * 14, 29}}) {
    SCOPED_TRACE(c.what);
    Octets entry = Entry("NEW", 100);
    short allowance = 0;
    const short h = LkCreateFile(s(), b(), &allowance, entry.data());
    ASSERT_GE(h, 0);
    const std::vector<unsigned char> before(b() + 2499, b() + 11531);
    Octets data = Pattern(c.length, 1);
    EXPECT_EQ(LkWriteAddFile(s(), b(), h, static_cast<short>(c.operation), static_cast<short>(c.offset), data.data(),
                             static_cast<short>(c.length)),
              VESK_FS_FULL);
    EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
    EXPECT_EQ(List(), std::vector<std::string>{});
    Octets small = Pattern(3, 2);
    EXPECT_EQ(LkWriteAddFile(s(), b(), h, 1, 0, small.data(), 3), 3);
    LkCloseFile(s(), b(), h);
    EXPECT_EQ(List(), std::vector<std::string>{"NEW.100"});
    Octets del = Entry("NEW", 100);
    ASSERT_EQ(LkDeleteFile(s(), b(), del.data()), VESK_OK);
  }
}

// A job bitmap that calls a later page of a growing add file free (its start page is
// in use) would hand that page to the next file of the directory: the write refuses
// the device and the job stays as it was.
TEST_F(AddFile, ABitmapThatFreesALaterPageOfAnAddFileStopsTheNextWrite) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Filled(30, 1)), 30);  // pages 1 and 2
  unsigned char* jobBitmap = b() + 2499 + 8;
  ASSERT_EQ(jobBitmap[0] & 0x06, 0x06);
  jobBitmap[0] = static_cast<unsigned char>(jobBitmap[0] & ~0x04);
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  EXPECT_EQ(Put("NEW", 1, Pattern(5, 1)), VESK_FS_DAMAGED);
  EXPECT_EQ(AddFileWrite("LOG2", 1, 0, Filled(3, 2)), VESK_FS_DAMAGED);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

// A page of the chain whose job entry holds a packet cannot be completed as an add-file
// page: the termination fails and leaves the job as it was.
TEST_F(AddFile, APageThatCannotBeConvertedFailsTheTermination) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(30, 1)), 30);
  ASSERT_EQ(Program(), VESK_OK);
  ASSERT_EQ(Job(), VESK_OK);
  JobEntry(2)[0] = 1;  // the second page: a pending packet of 0 bytes
  JobEntry(2)[1] = 0;
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  EXPECT_EQ(Terminate("LOG"), VESK_FS_ADD_FILE_CLOSED);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

// A page pending as a packet reads, raw, as the packet it will be.
TEST_F(AddFile, APendingPacketReadsRawAsThatPacket) {
  ASSERT_EQ(Put("TXT", 1, Pattern(10, 1)), 10);  // page 1, pending
  std::array<std::uint8_t, 40> image{};
  ASSERT_EQ(fs::ReadRawPage(s(), b(), image.data(), 1), 32);
  const Octets page(image.begin(), image.begin() + 32);
  EXPECT_EQ(page[0], 11);
  Octets expected = Pattern(10, 1);
  expected.push_back(0);
  EXPECT_EQ(Octets(page.begin() + 1, page.begin() + 12), expected);
  // Seeded with its own page: the CRC checks as page 1's.
  Octets shifted(64, 0xFF);
  std::copy(page.begin(), page.end(), shifted.begin() + 32);
  EXPECT_TRUE(PacketAt(shifted, 1).ok);
}

struct RefusedCall {
  const char* what;
  short handle;
  short operation;
  short offset;
  short length;
  short expected;
};

TEST_F(AddFile, CallsOutsideTheRulesAreRefusedBeforeAnyChange) {
  Octets entry = Entry("LOG", 100);
  short allowance = 0;
  const short h = LkCreateFile(s(), b(), &allowance, entry.data());
  ASSERT_EQ(h, 0);
  Octets plain = Entry("TXT", 1);
  const short other = LkCreateFile(s(), b(), &allowance, plain.data());
  ASSERT_EQ(other, 1);
  const RefusedCall cases[] = {
      {"handle 4 without the internal-call flag", 4, 1, 0, 1, VESK_FS_BAD_HANDLE},
      {"negative handle", -1, 1, 0, 1, VESK_FS_BAD_HANDLE},
      {"free record", 2, 1, 0, 1, VESK_FS_HANDLE_NOT_IN_USE},
      {"not an add file", 1, 1, 0, 1, VESK_FS_BAD_OPERATION},
      {"operation 2", 0, 2, 0, 1, VESK_FS_BAD_OPERATION},
      {"negative length", 0, 1, 0, -5, VESK_FS_BAD_OPERATION},
      {"negative offset", 0, 0, -1, 1, VESK_FS_BAD_OPERATION},
  };
  Octets data = Pattern(8, 1);
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  for (const RefusedCall& c : cases) {
    EXPECT_EQ(LkWriteAddFile(s(), b(), c.handle, c.operation, c.offset, data.data(), c.length), c.expected) << c.what;
  }
  // The internal-call flag admits record 4 alone, never an index beyond the records.
  bus.block().setInternalCall(1);
  EXPECT_EQ(LkWriteAddFile(s(), b(), 5, 1, 0, data.data(), 1), VESK_FS_BAD_HANDLE);
  EXPECT_EQ(LkWriteAddFile(s(), b(), 300, 1, 0, data.data(), 1), VESK_FS_BAD_HANDLE);
  bus.block().setInternalCall(0);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

// Deleting an add file inside the job drops its pending bytes and frees the pages it
// took in this job; a terminated one is deleted as an ordinary chain.
TEST_F(AddFile, DeletingDropsPendingBytesAndTerminatedFilesAreChains) {
  ASSERT_EQ(AddFileWrite("LOG", 1, 0, Pattern(30, 1)), 30);
  ASSERT_EQ(Remove("LOG", 100), VESK_OK);
  EXPECT_EQ(JobEntry(1)[0], 0);
  EXPECT_EQ(JobEntry(2)[0], 0);
  ASSERT_EQ(AddFileWrite("DONE", 1, 0, Pattern(30, 2)), 30);
  ASSERT_EQ(Terminate("DONE"), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Remove("DONE", 100), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_TRUE(state.files.empty());
}

}  // namespace
}  // namespace vesk::testing
