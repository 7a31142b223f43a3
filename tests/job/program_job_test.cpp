// Program jobs on the simulator's EPROM families: opening a job, programming packets
// in place and relocated, the space check, the bus walk, and the job's device.
#include <gtest/gtest.h>

#include <algorithm>


#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

class ProgramJob : public EpromTest {};

TEST_F(ProgramJob, CreateOnANvramDeviceDropsTheOpenJob) {
  Use(kEprom16);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_TRUE(JobOpen());
  const int nvram = bus.AddDevice(kNvram16.family, 0x77);
  MakeCurrent(nvram);
  EXPECT_EQ(Job(), VESK_FS_NOT_ALLOWED);
  EXPECT_FALSE(JobOpen());
}

TEST_F(ProgramJob, AnEmptyJobProgramsNothingAndCloses) {
  Use(kEprom16);
  ASSERT_EQ(Job(), VESK_OK);
  bus.ResetCounters();
  EXPECT_EQ(Program(), VESK_OK);
  EXPECT_EQ(Pulses(), 0u);
  EXPECT_FALSE(JobOpen());
  EXPECT_EQ(Program(), VESK_FS_NO_JOB);
}

TEST_F(ProgramJob, WritesWithoutAJobAreRefused) {
  Use(kEprom16);
  EXPECT_EQ(Format(), VESK_FS_NO_JOB);
  EXPECT_EQ(Put("FILE", 1, Pattern(10, 1)), VESK_FS_NO_JOB);
}

// A packet for a free page is programmed in place with the page-seeded CRC, and the
// page's in-use bit in status memory.
TEST_F(ProgramJob, APacketForAFreePageIsProgrammedInPlace) {
  Use(kEprom16);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  const Octets data = Image();
  const PagePacket root = PacketAt(data, 0);
  ASSERT_TRUE(root.ok);
  EXPECT_EQ(root.data, (Octets{0xAA, 0x00, 0x00, 0x00, 0x00, 8, 1, 0}));
  EXPECT_TRUE(layout().InUse(Image(VSIM_AREA_STATUS), 0));
  EXPECT_FALSE(layout().InUse(Image(VSIM_AREA_STATUS), 1));
}

// A second job that changes the root relocates it: the lowest free page takes the
// packet, page 0's redirection byte gets the one's complement of it.
TEST_F(ProgramJob, APacketForAPageInUseIsRelocatedAndRedirected) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(20, 1)), 20);  // data on page 1, root rewritten
  ASSERT_EQ(Program(), VESK_OK);
  const Octets status = Image(VSIM_AREA_STATUS);
  EXPECT_EQ(layout().Redirection(status, 0), 2);
  EXPECT_TRUE(layout().InUse(status, 1));
  EXPECT_TRUE(layout().InUse(status, 2));
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/FILE.1"), Pattern(20, 1));
  EXPECT_EQ(state.leaked(), 0);
  // The library reads it back through the redirection.
  fs::ResetPageCache();
  Octets back;
  EXPECT_EQ(Get("FILE", 1, &back), 20);
  EXPECT_EQ(back, Pattern(20, 1));
}

// A pending packet for page 5 (in use) relocated to page 4 (free) is programmed at
// page 4, and page 5 redirected there.
TEST_F(ProgramJob, ARelocationToALowerPageProgramsThatPageFirst) {
  Use(kEprom16);
  for (int p : {0, 1, 2, 3, 5}) ClearStatusBits(layout().InUseAddress(p), layout().InUseBit(p));
  ASSERT_EQ(Job(), VESK_OK);
  unsigned char* entry = JobEntry(5);
  entry[0] = 1;
  entry[1] = 3;
  entry[2] = 0x11;
  entry[3] = 0x22;
  entry[4] = 0x33;
  ASSERT_EQ(Program(), VESK_OK);
  const Octets data = Image();
  const PagePacket at4 = PacketAt(data, 4);
  ASSERT_TRUE(at4.ok);
  EXPECT_EQ(at4.data, (Octets{0x11, 0x22, 0x33}));
  EXPECT_EQ(layout().Redirection(Image(VSIM_AREA_STATUS), 5), 4);
  EXPECT_EQ(entry[0] & 0x7F, 0);
}

TEST_F(ProgramJob, TheSpaceCheckFailsBeforeAnyPulse) {
  Use(kEprom4);  // 4 pages
  for (int p : {0, 1, 2}) ClearStatusBits(layout().InUseAddress(p), layout().InUseBit(p));
  ASSERT_EQ(Job(), VESK_OK);
  for (int p : {1, 2}) {
    JobEntry(p)[0] = 1;
    JobEntry(p)[1] = 1;
    JobEntry(p)[2] = static_cast<unsigned char>(p);
  }
  bus.ResetCounters();
  EXPECT_EQ(Program(), VESK_FS_FULL);
  EXPECT_EQ(Pulses(), 0u);
  EXPECT_TRUE(JobOpen());
  EXPECT_EQ(JobEntry(1)[0], 1);
  EXPECT_EQ(JobEntry(2)[0], 1);
}

// A page allocated earlier in the same job is not a relocation target.
TEST_F(ProgramJob, ARelocationTargetIsFreeInTheJobsOwnBitmap) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("A", 1, Pattern(10, 1)), 10);  // page 1 taken in the job
  ASSERT_EQ(Program(), VESK_OK);
  const Octets status = Image(VSIM_AREA_STATUS);
  EXPECT_NE(layout().Redirection(status, 0), 1);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/A.1"), Pattern(10, 1));
}

TEST_F(ProgramJob, ADeviceWithoutEpromOnTheBusStopsTheJob) {
  Use(kEprom16);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Format(), VESK_OK);
  bus.AddDevice(kNvram16.family, 0x99);
  bus.ResetCounters();
  EXPECT_EQ(Program(), VESK_FS_NOT_EPROM);
  EXPECT_EQ(Pulses(), 0u);
  EXPECT_TRUE(JobOpen());
}

// A search that makes another EPROM device current neither shows the job's pages
// there nor stops the job; programming makes the job's device current again.
TEST_F(ProgramJob, TheJobBelongsToItsDeviceAlone) {
  Use(kEprom16);
  const int jobDevice = device;
  FormatProgrammed();
  const int other = bus.AddDevice(kEprom16.family, 0x4242);
  device = other;
  MakeCurrent(other);
  FormatProgrammed();
  device = jobDevice;
  MakeCurrent(jobDevice);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("MINE", 1, Pattern(5, 1)), 5);
  // The search ends on whichever device comes last; make sure the other one is current.
  for (short r = LkFirst(s(), b()); r > 0; r = LkNext(s(), b())) {
    if (bus.block().rom()[1] == bus.DeviceRom(other)[1]) break;
  }
  ASSERT_EQ(bus.block().rom()[1], bus.DeviceRom(other)[1]);
  fs::ResetPageCache();
  EXPECT_EQ(List(), std::vector<std::string>{});
  EXPECT_TRUE(JobOpen());
  EXPECT_EQ(Program(), VESK_OK);
  EXPECT_EQ(bus.block().rom()[1], bus.DeviceRom(jobDevice)[1]);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.count("/MINE.1"), 1u);
}

// A byte that will not program on a fresh data page relocates the page instead of
// failing every later pass at the same place.
TEST_F(ProgramJob, AWeakByteOnADataPageRelocatesIt) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("WEAK", 1, Pattern(20, 3)), 20);
  VsimFault stuck{};
  stuck.kind = VSIM_FAULT_STUCK_BYTE;
  stuck.device = device;
  stuck.value = 1 * 32 + 3;  // a byte of the file's page
  bus.SetFault(stuck);
  EXPECT_EQ(Program(), VESK_OK);
  bus.ClearFaults();
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/WEAK.1"), Pattern(20, 3));
  EXPECT_NE(layout().Redirection(Image(VSIM_AREA_STATUS), 1), 0);
}

// Consecutive pages are programmed in one run over their page ends; a byte that will
// not program in the middle of the run relocates its own page alone, and the pages
// before and after it keep their places.
TEST_F(ProgramJob, AWeakByteInARunOfPagesRelocatesOnlyItsPage) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("RUN", 1, Pattern(80, 4)), 80);  // pages 1, 2 and 3
  VsimFault stuck{};
  stuck.kind = VSIM_FAULT_STUCK_BYTE;
  stuck.device = device;
  stuck.value = 2 * 32 + 3;
  bus.SetFault(stuck);
  EXPECT_EQ(Program(), VESK_OK);
  bus.ClearFaults();
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/RUN.1"), Pattern(80, 4));
  const Octets status = Image(VSIM_AREA_STATUS);
  EXPECT_EQ(layout().Redirection(status, 1), 0);
  EXPECT_NE(layout().Redirection(status, 2), 0);
  EXPECT_EQ(layout().Redirection(status, 3), 0);
  fs::ResetPageCache();
  Octets back;
  EXPECT_EQ(Get("RUN", 1, &back), 80);
  EXPECT_EQ(back, Pattern(80, 4));
}

// A free page (its in-use bit clear) that holds a byte the library never wrote there,
// at 0 where the file's packet needs 1 bits: the pass relocates that page, whether
// the packet programs every byte of it (no 0xFF byte: the read-back after the pulses
// finds the byte) or leaves some bytes at 0xFF (the page is read before it is
// programmed), and the file reads back whole.
TEST_F(ProgramJob, AFreePageWithAForeignByteIsRelocated) {
  struct Case {
    const char* name;
    bool blankBytes;  // page 2's file bytes all 0xFF, so its packet leaves them unprogrammed
  };
  for (const Case& c : {Case{"every byte programmed", false}, Case{"0xFF bytes in the packet", true}}) {
    SCOPED_TRACE(c.name);
    Use(kEprom16, c.blankBytes ? 0x5152 : 0x5151);
    FormatProgrammed();
    Octets data = Pattern(80, 4);  // pages 1, 2 and 3
    if (c.blankBytes) std::fill(data.begin() + 28, data.begin() + 56, 0xFF);
    Octets image = Image();
    image[2 * 32 + 3] = 0x00;
    SetImage(image);
    ASSERT_FALSE(layout().InUse(Image(VSIM_AREA_STATUS), 2));
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(Put("RUN", 1, data), 80);
    EXPECT_EQ(Program(), VESK_OK);
    const ImageState state = EpromState();
    ASSERT_TRUE(state.valid) << state.problem;
    EXPECT_EQ(state.files.at("/RUN.1"), data);
    EXPECT_NE(layout().Redirection(Image(VSIM_AREA_STATUS), 2), 0);
    fs::ResetPageCache();
    Octets back;
    EXPECT_EQ(Get("RUN", 1, &back), 80);
    EXPECT_EQ(back, data);
  }
}

// A device that clears only a bit or two a pulse leaves bytes half programmed when a
// programming call's tries run out; the pass finishes them in place instead of
// relocating page after page (at 1 bit a pulse it used to spend the device and fail
// with -10).
TEST_F(ProgramJob, ASlowDeviceIsFinishedInPlace) {
  for (const int bits : {1, 2, 3}) {
    SCOPED_TRACE(bits);
    Use(kEprom64, 0x5150 + static_cast<std::uint64_t>(bits));
    VsimFault slow{};
    slow.kind = VSIM_FAULT_SLOW_PROGRAM;
    slow.device = device;
    slow.value = bits;
    bus.SetFault(slow);
    FormatProgrammed();
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(Put("SLOW", 1, Pattern(40, 5)), 40);
    ASSERT_EQ(Program(), VESK_OK);
    bus.ClearFaults();
    const ImageState state = EpromState();
    ASSERT_TRUE(state.valid) << state.problem;
    EXPECT_EQ(state.files.at("/SLOW.1"), Pattern(40, 5));
    // The root, the file's two pages and the root's new place: nothing else.
    EXPECT_EQ(state.inUse.size(), 4u);
  }
}

// Fresh pages that refuse their bytes one after another: the pass relocates a few
// times, then stops with -22 instead of spending the device page by page.
TEST_F(ProgramJob, RelocationsOfOnePassAreCapped) {
  Use(kEprom64);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("WEAK", 1, Pattern(20, 3)), 20);
  for (int page = 1; page < 64; ++page) {
    VsimFault stuck{};
    stuck.kind = VSIM_FAULT_STUCK_BYTE;
    stuck.device = device;
    stuck.value = page * 32 + 3;
    bus.SetFault(stuck);
  }
  const Octets before = Image();
  EXPECT_EQ(Program(), VESK_FS_CANNOT_PROGRAM);
  bus.ClearFaults();
  EXPECT_TRUE(JobOpen());
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_TRUE(state.files.empty());
  // The file's page, the root's target and four relocations at most.
  EXPECT_LE(static_cast<int>(state.inUse.size()), 1 + 2 + 4);
}

// Deleting a file already programmed keeps its pages in use; deleting a file written
// in the same job frees them again.
TEST_F(ProgramJob, ReleasingNeverFreesAProgrammedPage) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("OLD", 1, Pattern(10, 1)), 10);
  ASSERT_EQ(Program(), VESK_OK);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("NEW", 1, Pattern(10, 2)), 10);
  const unsigned char* jobBitmap = b() + 2499 + 8;
  const int oldPage = 1;
  const int newPage = 3;  // page 2 holds the relocated root
  ASSERT_TRUE(jobBitmap[0] >> newPage & 1);
  ASSERT_EQ(Remove("NEW", 1), VESK_OK);
  EXPECT_FALSE(jobBitmap[0] >> newPage & 1);
  ASSERT_EQ(Remove("OLD", 1), VESK_OK);
  EXPECT_TRUE(jobBitmap[0] >> oldPage & 1);
  ASSERT_EQ(Program(), VESK_OK);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_TRUE(state.files.empty());
}

// On a device whose root is already redirected, every change of one job goes to the
// page the directory chain names: an entry added and another renamed in the same job
// end in one packet, and the delete of a redirected continuation page's only entry
// finds the pointer to it.
TEST_F(ProgramJob, ChangesToARedirectedDirectoryPageMeetInOneJob) {
  Use(kEprom64);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  for (const char* name : {"A", "B", "C", "D"}) ASSERT_EQ(Put(name, 1, Pattern(5, 1)), 5);
  ASSERT_EQ(Program(), VESK_OK);  // the root is full: a continuation page holds D
  ASSERT_NE(layout().Redirection(Image(VSIM_AREA_STATUS), 0), 0);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("E", 1, Pattern(6, 2)), 6);
  ASSERT_EQ(Rename("A", 1, "RA", 1), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Remove("E", 1), VESK_OK);
  ASSERT_EQ(Remove("D", 1), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.size(), 3u);
  EXPECT_EQ(state.files.count("/RA.1"), 1u);
  EXPECT_EQ(state.files.count("/E.1"), 0u);
}

// The delete walks the chain, dropping the pending pages it releases, and then fails
// on a page it cannot read: the job is as it was before the call.
TEST_F(ProgramJob, AFailedDeleteDropsNothingFromTheJob) {
  Use(kEprom16);
  FormatProgrammed();
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("KEEP", 1, Pattern(40, 1)), 40);  // pages 1 and 2, pending
  JobEntry(2)[1] = 40;  // a garbled length: page 2 now reads from the blank device page
  const std::vector<unsigned char> before(b() + 2499, b() + 11531);
  fs::ResetPageCache();
  EXPECT_LT(Remove("KEEP", 1), 0);
  EXPECT_EQ(std::vector<unsigned char>(b() + 2499, b() + 11531), before);
}

}  // namespace
}  // namespace vesk::testing
