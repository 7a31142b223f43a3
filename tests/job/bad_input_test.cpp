// Bad input for program jobs: status memory whose redirections loop, lead to page 0,
// beyond the device or to protected pages; a device that drops off the bus during a
// pass; a StateBuffer whose job area is garbage. The result is a clear error (or
// success), never a crash or a hang, and never a programming pulse on a device that
// is not the job's.
#include <gtest/gtest.h>

#include <random>

#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

class JobBadInput : public EpromTest {
 protected:
  // A second EPROM device on the bus that no job of the test belongs to.
  void AddBystander() {
    bystander = bus.AddDevice(kEprom16.family, 0xB0B);
    bystanderData = MemoryOf(bystander, VSIM_AREA_DATA);
    bystanderStatus = MemoryOf(bystander, VSIM_AREA_STATUS);
  }
  Octets MemoryOf(int index, int area) {
    const int keep = device;
    device = index;
    Octets bytes = Image(area);
    device = keep;
    return bytes;
  }
  void ExpectBystanderUntouched() {
    EXPECT_EQ(MemoryOf(bystander, VSIM_AREA_DATA), bystanderData);
    EXPECT_EQ(MemoryOf(bystander, VSIM_AREA_STATUS), bystanderStatus);
  }
  // Programs the last byte of a data page: the page holds something.
  void HoldSomething(int page) {
    Octets data = Image();
    data[static_cast<std::size_t>(page * 32 + 31)] = 0x00;
    SetImage(data);
    fs::ResetPageCache();
  }
  void Redirect(int page, int target) {
    Octets status = Image(VSIM_AREA_STATUS);
    status[static_cast<std::size_t>(layout().RedirectionAddress(page))] = static_cast<std::uint8_t>(~target);
    SetImage(status, VSIM_AREA_STATUS);
    fs::ResetPageCache();
  }
  void PendingPacket(int page) {
    JobEntry(page)[0] = 1;
    JobEntry(page)[1] = 2;
    JobEntry(page)[2] = 0x12;
    JobEntry(page)[3] = 0x34;
  }

  int bystander = -1;
  Octets bystanderData;
  Octets bystanderStatus;
};

struct RedirectionCase {
  const char* what;
  std::vector<std::pair<int, int>> redirections;  // page -> target on the device
  int pendingPage;                                 // the page the job writes
};

// The pages of these chains hold something (a redirection to a page that holds
// nothing, or to the page itself, is one whose programming was cut off: see below), so
// the chains are complete and damaged.
TEST_F(JobBadInput, DamagedRedirectionsEndTheJobWithoutProgrammingThem) {
  const RedirectionCase cases[] = {
      {"a cycle", {{3, 4}, {4, 3}}, 3},
      {"beyond the device", {{3, 200}}, 3},
      {"the root into a cycle", {{0, 4}, {4, 5}, {5, 4}}, 0},
  };
  for (const RedirectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    bus.ClearFaults();
    ASSERT_TRUE(bus.Start());
    Use(kEprom16, 0x100 + static_cast<std::uint64_t>(&c - cases));
    FormatProgrammed();
    for (const auto& [page, target] : c.redirections) {
      Redirect(page, target);
      if (target < family.pages) HoldSomething(target);
    }
    ASSERT_EQ(Job(), VESK_OK);
    PendingPacket(c.pendingPage);
    bus.ResetCounters();
    const short r = Program();
    EXPECT_EQ(r, VESK_FS_CANNOT_PROGRAM);
    EXPECT_EQ(Pulses(), 0u);
    EXPECT_TRUE(JobOpen());
    // Reading the device ends: an empty root, or the damage reported.
    fs::ResetPageCache();
    SetProgramJobFlag(b(), 0);
    const std::vector<std::string> listing = List();
    EXPECT_EQ(listing, c.pendingPage == 0 ? std::vector<std::string>{"error -3"} : std::vector<std::string>{});
  }
}

// A redirection byte cut off on its way to its target names a page that holds
// nothing (the pass programs a target before its redirection, over blank pages where it
// can) or the page itself. Such a page reads as its own content, a new job keeps the
// blank page out of use, and a new relocation of the page completes the byte to a
// target that holds its programmed bits.
TEST_F(JobBadInput, ARedirectionToAPageThatHoldsNothingIsUnfinished) {
  struct Case {
    const char* what;
    int page;
    int value;  // what the cut left in the page's redirection byte
  };
  const Case cases[] = {
      {"the root to a blank page", 0, 8},
      {"the root to a blank page with two bits", 0, 9},
      {"a directory page to itself", 1, 1},
      {"a directory page to a blank page", 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus.ClearFaults();
    ASSERT_TRUE(bus.Start());
    Use(kEprom16, 0x200 + static_cast<std::uint64_t>(&c - cases));
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(Format(), VESK_OK);
    ASSERT_EQ(MakeDir("DIR"), VESK_OK);  // its first page is page 1
    ASSERT_EQ(Program(), VESK_OK);
    Redirect(c.page, c.value);
    ASSERT_EQ(List(), (std::vector<std::string>{"DIR/"}));
    ASSERT_EQ(ChangeDir({"DIR"}), VESK_OK);
    EXPECT_EQ(List(), (std::vector<std::string>{"./", "../"}));
    ASSERT_EQ(ChangeDir({}), VESK_OK);

    // A new job writes into the directory and the root: both pages move.
    ASSERT_EQ(Job(), VESK_OK);
    ASSERT_EQ(ChangeDir({"DIR"}), VESK_OK);
    ASSERT_EQ(Put("IN", 1, Pattern(30, 1)), 30);
    ASSERT_EQ(ChangeDir({}), VESK_OK);
    ASSERT_EQ(Put("TOP", 1, Pattern(10, 2)), 10);
    ASSERT_EQ(Program(), VESK_OK);
    const Octets status = Image(VSIM_AREA_STATUS);
    const int target = layout().Redirection(status, c.page);
    EXPECT_EQ(target & c.value, c.value) << "the new redirection keeps the bits already programmed";
    EXPECT_NE(target, c.value);
    if (c.value != c.page) {
      EXPECT_TRUE(layout().InUse(status, c.value)) << "the blank page is kept out of use";
      EXPECT_EQ(Image()[static_cast<std::size_t>(c.value * 32)], 0xFF) << "and holds nothing";
    }
    const ImageState state = EpromState();
    ASSERT_TRUE(state.valid) << state.problem;
    EXPECT_EQ(state.files, (std::map<std::string, Octets>{{"/DIR/IN.1", Pattern(30, 1)}, {"/TOP.1", Pattern(10, 2)}}));
  }
}

TEST_F(JobBadInput, AProtectedPageWhoseRedirectionIsProtectedCannotBeRelocated) {
  Use(kEprom16);
  FormatProgrammed();
  ClearStatusBits(layout().ProtectionAddress(3), layout().ProtectionBit(3));
  ClearStatusBits(layout().RedirectionProtectionAddress(3), 1 << 3);
  ASSERT_EQ(Job(), VESK_OK);
  PendingPacket(3);
  bus.ResetCounters();
  EXPECT_EQ(Program(), VESK_FS_CANNOT_PROGRAM);
  EXPECT_EQ(Pulses(), 0u);
}

// A redirection to a protected page: the packet goes to a free page instead.
TEST_F(JobBadInput, ARedirectionToAProtectedPageRelocatesTheRedirectedPage) {
  Use(kEprom16);
  FormatProgrammed();
  ClearStatusBits(layout().InUseAddress(3), layout().InUseBit(3));
  Redirect(3, 9);
  HoldSomething(9);  // a complete redirection: its target holds something
  ClearStatusBits(layout().ProtectionAddress(9), layout().ProtectionBit(9));
  ASSERT_EQ(Job(), VESK_OK);
  PendingPacket(3);
  ASSERT_EQ(Program(), VESK_OK);
  const Octets status = Image(VSIM_AREA_STATUS);
  const int target = layout().Redirection(status, 9);
  ASSERT_NE(target, 0);
  const PagePacket packet = PacketAt(Image(), target);
  ASSERT_TRUE(packet.ok);
  EXPECT_EQ(packet.data, (Octets{0x12, 0x34}));
}

// The job's device drops off the bus in the middle of the pass: the pass fails, the
// device reads as before or after, nothing reaches the other device, and once the
// device is back a second call completes the job.
TEST_F(JobBadInput, ADeviceRemovedMidPassFailsCleanlyAndTheJobCompletesLater) {
  Use(kEprom16);
  FormatProgrammed();
  AddBystander();
  MakeCurrent(device);
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Put("FILE", 1, Pattern(50, 1)), 50);
  const Octets oldData = Image();
  VsimFault drop{};
  drop.kind = VSIM_FAULT_DROP_AFTER_RESETS;
  drop.device = device;
  drop.value = 12;
  bus.SetFault(drop);
  EXPECT_LT(Program(), 0);
  EXPECT_TRUE(JobOpen());
  ExpectBystanderUntouched();
  bus.ClearFaults();
  bus.Attach(device, true);
  fs::ResetPageCache();
  EXPECT_EQ(Program(), VESK_OK);
  ExpectBystanderUntouched();
  const ImageState state = EpromState();
  ASSERT_TRUE(state.valid) << state.problem;
  EXPECT_EQ(state.files.at("/FILE.1"), Pattern(50, 1));
}

// Garbage in the job area, with the job flag set: whatever the bytes, the call ends
// with a result, and the other EPROM device on the bus never sees a pulse.
TEST_F(JobBadInput, AGarbageJobAreaNeverReachesAnotherDevice) {
  Use(kEprom16);
  FormatProgrammed();
  AddBystander();
  std::mt19937 random(2024);
  int programmed = 0;
  for (int round = 0; round < 60; ++round) {
    MakeCurrent(device);
    ASSERT_EQ(Job(), VESK_OK);
    unsigned char* area = b() + 2499;
    const bool keepDevice = round % 2 == 0;  // half the rounds keep a valid job device
    for (int i = keepDevice ? 8 : 0; i < 9032; ++i) area[i] = static_cast<unsigned char>(random());
    fs::ResetPageCache();
    const short r = Program();
    EXPECT_TRUE(r == VESK_OK || r < 0) << r;
    programmed += r == VESK_OK ? 1 : 0;
    ExpectBystanderUntouched();
    if (HasFailure()) return;
  }
  std::printf("garbage job areas: %d of 60 programmed without an error\n", programmed);
}

}  // namespace
}  // namespace vesk::testing
