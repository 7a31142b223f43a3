// GetFamilySpec and LkGetFamilySpec on a session of the scripted test driver: the
// current device is set with the exported LkRom and looked up in the family table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/family_spec.h"
#include "family/family_table.h"
#include "support/scripted_bus.h"

namespace vesk {
namespace {

using testing::MakeRom;
using testing::Rom;
using testing::ScriptedBus;

// Fill value for the records before a call; a byte that still holds it counts as not written. Zero
// would not do, because many families report zero in several fields.
constexpr std::uint8_t kUntouched = 0xEE;

class FamilySpecExports : public ::testing::Test {
 protected:
  // The fills replace the zeros of the member initializers, so a field that an export sets to zero
  // can be told from one it never wrote.
  void SetUp() override {
    ASSERT_TRUE(bus.Start());
    spec.fill(kUntouched);
    description.fill(kUntouched);
  }

  // LkRom takes one short per ROM byte, so the bytes are widened first; the ROM must not have more
  // bytes than the array has elements. A failed assertion leaves only this helper, and the calling
  // test runs on.
  void SetCurrentDevice(const Rom& rom) {
    std::array<short, VESK_ROM_BUFFER_ELEMENTS> elements{};
    for (std::size_t i = 0; i < rom.size(); ++i) elements[i] = rom[i];
    ASSERT_EQ(LkRom(bus.session(), bus.stateBuffer(), elements.data()), 1);
  }
  short CallGetFamilySpec() { return GetFamilySpec(bus.session(), bus.stateBuffer(), spec.data()); }
  short CallLkGetFamilySpec() { return LkGetFamilySpec(bus.session(), bus.stateBuffer(), description.data()); }

  bool SpecUntouched() const {
    for (std::uint8_t b : spec)
      if (b != kUntouched) return false;
    return true;
  }
  bool DescriptionUntouched() const {
    for (std::uint8_t b : description)
      if (b != kUntouched) return false;
    return true;
  }

  ScriptedBus bus;
  std::array<std::uint8_t, VESK_FAMILY_SPEC_SIZE> spec{};
  std::array<std::uint8_t, VESK_FAMILY_DESCRIPTION_SIZE> description{};
};

// What both exports must report for one device. The byte fields hold highest page numbers and the
// 16-bit fields hold counts, so highestDataPage 255 goes with pageCount 256.
struct DeviceCase {
  const char* name;
  std::uint8_t family;
  // FamilySpec
  std::uint8_t highestDataPage, memoryKind, bitmapStartPage, highestStatusPage, overdriveCapable;
  // FamilyDescription
  std::int16_t pageCount, pageLength, statusPageCount, statusPageLength;
  std::uint8_t describedBy;  // the row whose text the description carries
};

TEST_F(FamilySpecExports, KnownDevicesAreFilledFromTheirRow) {
  const DeviceCase cases[] = {
      {"bit 7 set uses row 0x09", 0x89, 3, 2, 0, 0, 1, 4, 32, 1, 8, 0x09},
      {"one page of kind 5", 0x14, 0, 5, 0, 0, 0, 1, 32, 0, 0, 0x14},
      {"no memory", 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05},
      {"EPROM with status page 0 only", 0x09, 3, 2, 0, 0, 1, 4, 32, 1, 8, 0x09},
      {"40 status pages", 0x0B, 63, 3, 8, 39, 1, 64, 32, 40, 8, 0x0B},
      {"256 pages", 0x0C, 255, 1, 1, 0, 1, 256, 32, 0, 0, 0x0C},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled again for each case, since values left by the device before could otherwise pass for
    // fresh ones.
    spec.fill(kUntouched);
    description.fill(kUntouched);
    SetCurrentDevice(MakeRom(c.family, 0x123456));
    // Copied after the device is set, because setting it is itself a change to the buffer; the
    // comparison at the end then covers the two exports alone.
    const std::vector<std::uint8_t> before(bus.stateBuffer(), bus.stateBuffer() + VESK_STATE_BUFFER_SIZE_WITH_JOBS);

    ASSERT_EQ(CallGetFamilySpec(), 1);
    EXPECT_EQ(spec[0], kUntouched);
    const FamilySpec s(spec.data());
    EXPECT_EQ(s.highestDataPage(), c.highestDataPage);
    EXPECT_EQ(s.memoryKind(), c.memoryKind);
    EXPECT_EQ(s.bitmapStartPage(), c.bitmapStartPage);
    EXPECT_EQ(s.highestStatusPage(), c.highestStatusPage);
    EXPECT_EQ(s.overdriveCapable(), c.overdriveCapable);

    ASSERT_EQ(CallLkGetFamilySpec(), 1);
    const FamilyDescription d(description.data());
    EXPECT_EQ(d.pageCount(), c.pageCount);
    EXPECT_EQ(d.pageLength(), c.pageLength);
    EXPECT_EQ(d.statusPageCount(), c.statusPageCount);
    EXPECT_EQ(d.statusPageLength(), c.statusPageLength);
    EXPECT_EQ(d.overdriveCapable(), c.overdriveCapable);
    EXPECT_EQ(d.memoryKind(), c.memoryKind);
    EXPECT_STREQ(d.text(), FamilyTableRow(c.describedBy).text());

    // Neither export changes the StateBuffer.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bus.stateBuffer()));
  }
}

TEST_F(FamilySpecExports, FamiliesNotPresentGiveMinusTwoAndLeaveTheRecord) {
  // 0x24 carries a text but is not present; 0x03 has no row at all; 0xA4 is 0x24
  // with bit 7 set.
  for (const std::uint8_t family : {0x24, 0x03, 0xA4, 0x7F}) {
    SCOPED_TRACE(int(family));
    SetCurrentDevice(MakeRom(family, 1));
    EXPECT_EQ(CallGetFamilySpec(), -2);
    EXPECT_EQ(CallLkGetFamilySpec(), -2);
    // The records are not filled again between families: a write in one round stays visible and
    // fails the later rounds too.
    EXPECT_TRUE(SpecUntouched());
    EXPECT_TRUE(DescriptionUntouched());
  }
}

// No device is set here, so the lookup takes the family code from the buffer as the session start
// left it. The result is -2 and not 0: the current device can be read, and only its family is
// missing from the table.
TEST_F(FamilySpecExports, FreshBufferHoldsFamilyZeroWhichIsNotPresent) {
  EXPECT_EQ(CallGetFamilySpec(), -2);
  EXPECT_EQ(CallLkGetFamilySpec(), -2);
  EXPECT_TRUE(SpecUntouched());
  EXPECT_TRUE(DescriptionUntouched());
}

TEST_F(FamilySpecExports, UnreadableCurrentDeviceGivesZeroAndLeavesTheRecord) {
  // All 16 port slots belong to other ports: LkRom finds no block for the session.
  for (int port = 0; port < 16; ++port) {
    const int otherPortType = 3;
    // Each call claims a slot for a port that has none yet: type 3 in the upper four bits and the
    // port in the lower four give 0x30 to 0x3F.
    ASSERT_TRUE(GetPortBlock((otherPortType << 4) | port, bus.stateBuffer()));
  }
  // Confirms the precondition: with a slot still free, the session would get a block and the
  // exports would not return 0.
  ASSERT_FALSE(GetPortBlock(bus.session(), bus.stateBuffer()));
  EXPECT_EQ(CallGetFamilySpec(), 0);
  EXPECT_EQ(CallLkGetFamilySpec(), 0);
  EXPECT_TRUE(SpecUntouched());
  EXPECT_TRUE(DescriptionUntouched());
}

TEST_F(FamilySpecExports, InvalidSessionGivesMinus200AndLeavesTheRecord) {
  // A present family is set while the session is still valid, so the error below can come only
  // from the session and not from the table lookup.
  SetCurrentDevice(MakeRom(0x0C, 7));
  bus.SetValidSession(0);
  EXPECT_EQ(CallGetFamilySpec(), VESK_NO_SESSION);
  EXPECT_EQ(CallLkGetFamilySpec(), VESK_NO_SESSION);
  EXPECT_TRUE(SpecUntouched());
  EXPECT_TRUE(DescriptionUntouched());
}

TEST_F(FamilySpecExports, MissingBufferOrRecordGivesMinus200) {
  SetCurrentDevice(MakeRom(0x0C, 7));
  // Each call leaves out one pointer and keeps the other arguments valid, so every null is tested
  // on its own.
  EXPECT_EQ(GetFamilySpec(bus.session(), nullptr, spec.data()), VESK_NO_SESSION);
  EXPECT_EQ(LkGetFamilySpec(bus.session(), nullptr, description.data()), VESK_NO_SESSION);
  EXPECT_EQ(GetFamilySpec(bus.session(), bus.stateBuffer(), nullptr), VESK_NO_SESSION);
  EXPECT_EQ(LkGetFamilySpec(bus.session(), bus.stateBuffer(), nullptr), VESK_NO_SESSION);
  EXPECT_TRUE(SpecUntouched());
  EXPECT_TRUE(DescriptionUntouched());
}

}  // namespace
}  // namespace vesk
