// Loading port drivers: names, required and optional entries, the log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dispatch/driver_table.h"
#include "dispatch/vesk32.h"
#include "platform/platform.h"
#include "library/composition.h"
#include "library_fixture.h"
#include "support/scripted_bus.h"

namespace vesk::testing {
namespace {

std::string Driver(ScriptedVariant variant) { return BuiltDriverPath(ScriptedDriverBaseName(variant)); }

// The order is the order of the expected log lines, and EntryLines takes a failure as an index
// into it: LkGetAdapterSpec, the last one, is index 10.
const char* const kRequiredEntries[] = {"LkSetup",       "LkTouchByte",   "LkTouchReset",
                                        "LkTouchBit",    "LkClose",       "LkExtendedStartSession",
                                        "LkEndSession",  "LkValidSession", "LkGetVersion",
                                        "LkPortSetup",   "LkGetAdapterSpec"};

// Builds the log text expected from one load at a level above 3. The status is 1 up to the entry
// at failingFrom and stays 0 from there on. An index past the table, such as 99, means that no
// entry fails.
std::string EntryLines(int type, int failingFrom) {
  std::string lines;
  int status = 1;
  for (int i = 0; i < 11; ++i) {
    if (i == failingFrom) status = 0;
    // The line for LkExtendedStartSession has no blank before its status, so it ends in
    // "LkExtendedStartSession1 " where the others read like "LkSetup 1 ". The tests compare the
    // log character by character, so the difference has to be reproduced.
    const char* gap = std::strcmp(kRequiredEntries[i], "LkExtendedStartSession") == 0 ? "" : " ";
    char line[128];
    std::snprintf(line, sizeof line, "__VESK32_%04X_LoadDriver>> status after %s%s%d \n", type,
                  kRequiredEntries[i], gap, status);
    lines += line;
  }
  return lines;
}

TEST(Loader, DebugLevelFourLogsOneLinePerRequiredEntry) {
  LibraryWithSettings library;
  library.Set("TYPE9", Driver(ScriptedVariant::Full));
  library.EnableLog(4);
  library.Attach();
  ASSERT_GE(LkExtendedStartSession(0, 9, nullptr), 0);
  const std::string log = library.ReadLog();
  // rfind with position 0 can match only at the start of the text, so this checks a prefix. The
  // rest of that line is left out of the comparison.
  ASSERT_EQ(log.rfind("\n__VESK32>> opened log level 4 at ", 0), 0u) << log;
  const std::string header_end = "__VESK32>> driver version 4.01Beta2\n";
  const auto versionAt = log.find(header_end);
  ASSERT_NE(versionAt, std::string::npos) << log;
  // Compares everything after the header, so one extra or missing line fails the test. Index 99
  // lies beyond the eleven entries, which makes every expected status 1.
  EXPECT_EQ(log.substr(versionAt + header_end.size()), EntryLines(9, 99));
  // A second session on the loaded type does not load again.
  ASSERT_GE(LkExtendedStartSession(1, 9, nullptr), 0);
  EXPECT_EQ(library.ReadLog(), log);
}

// Runs once with only the failure line expected and once with the per-entry lines before it. A
// refused type must also leave the primitives answering not loaded, and LkStartSession reports the
// failure as -1 rather than with the code of LkExtendedStartSession.
TEST(Loader, DriverLackingARequiredEntryIsRefusedAndLogged) {
  for (int level : {1, 4}) {
    LibraryWithSettings library;
    library.Set("TYPE10", Driver(ScriptedVariant::NoAdapterSpec));
    library.EnableLog(level);
    library.Attach();
    EXPECT_EQ(LkExtendedStartSession(0, 10, nullptr), VESK_BUS_NOT_LOADED);
    EXPECT_EQ(LkStartSession(0xA0), -1);
    EXPECT_EQ(LkTouchReset(0xA0), VESK_BUS_NOT_LOADED);
    const std::string failure = "__VESK32_000A_LoadDriver>> Failed to get entry points for all required functions \n";
    const std::string log = library.ReadLog();
    // 10 is the length of "4.01Beta2\n", nine characters and the line end, so the tail begins
    // right after the header.
    const std::string tail = log.substr(log.find("4.01Beta2\n") + 10);
    // Each start tries again; the per-entry lines appear only above level 3.
    const std::string once = (level > 3 ? EntryLines(10, 10) : "") + failure;
    // The text appears twice because two session starts were made; LkTouchReset must not add to
    // it. At level 4 each half holds ten lines with status 1, one with status 0 for
    // LkGetAdapterSpec, and the failure line.
    EXPECT_EQ(tail, once + once) << "level " << level;
  }
}

// Each variant lacks or adds one optional entry. A slot that equals the one in GenericRoutines was
// filled by the library, a different pointer came from the driver, and a null pointer means that
// neither supplied one.
TEST(Loader, OptionalEntriesAreTakenOrReplaced) {
  const struct {
    ScriptedVariant variant;
    bool ownBlockStream;
    bool hasVantorCom;
    bool ownBlockIO;
  } cases[] = {
      {ScriptedVariant::Full, true, true, false},
      {ScriptedVariant::NoBlockStream, false, true, false},
      {ScriptedVariant::NoVantorCom, true, false, false},
      {ScriptedVariant::OwnBlockIO, true, true, true},
  };
  for (const auto& c : cases) {
    LibraryWithSettings library;
    library.Set("TYPE11", Driver(c.variant));
    library.Attach();
    const int session = LkExtendedStartSession(1, 11, nullptr);
    // The handle carries the port type in bits 4 to 7 and the port number below: type 11 and port
    // 1 give 0xB1.
    ASSERT_EQ(session, 0xB1);
    void* const blockStream = SlotEntry(11, Slot::LkBlockStream);
    ASSERT_NE(blockStream, nullptr);
    const DriverTable& generic = GenericRoutines();
    EXPECT_EQ(blockStream != generic.slots[static_cast<int>(Slot::LkBlockStream)], c.ownBlockStream);
    EXPECT_EQ(SlotEntry(11, Slot::LkBlockIO) != generic.slots[static_cast<int>(Slot::LkBlockIO)], c.ownBlockIO);
    EXPECT_EQ(SlotEntry(11, Slot::LkVantorCom) != nullptr, c.hasVantorCom);
    // Every generic slot is filled, by the driver or the library.
    for (Slot slot : {Slot::LkFirst, Slot::LkNext, Slot::LkSearch, Slot::LkAccess, Slot::LkRom,
                      Slot::LkReadPacket, Slot::LkWritePacket, Slot::LkExtendedReadPage, Slot::LkProgramByte,
                      Slot::LkProgramBlock}) {
      EXPECT_NE(SlotEntry(11, slot), nullptr) << static_cast<int>(slot);
    }
    // Slots that the library never replaces stay empty and answer -3.
    EXPECT_EQ(SlotEntry(11, Slot::LkTransfer), nullptr);
    // A missing LkVantorCom has no generic routine to take its place, so the session still starts
    // and only the call itself reports the gap.
    if (!c.hasVantorCom) {
      EXPECT_EQ(LkVantorCom(session, 1, 0), VESK_BUS_ENTRY_MISSING);
    }
    unsigned char block[3] = {0x33, 0xFF, 0xFF};
    // The answer must be the block length whether the driver's own routine or the library's
    // generic one runs.
    EXPECT_EQ(LkBlockStream(session, block, 3), 3);
  }
}

TEST(Loader, OnlyTheLowFourBitsOfThePortTypeCount) {
  LibraryWithSettings library;
  library.Set("TYPE3", Driver(ScriptedVariant::Full));
  library.Attach();
  // 19 is 0x13, so its low four bits name type 3, and with port 4 the handle is 0x34.
  // LkGetTypeVersion masks in the same way: 35 is 0x23, again type 3.
  const int session = LkExtendedStartSession(4, 19, nullptr);
  EXPECT_EQ(session, 0x34);
  EXPECT_TRUE(TypeLoaded(3));
  char version[64] = {};
  EXPECT_EQ(LkGetTypeVersion(35, version), 1);
  EXPECT_STREQ(version, "scripted test driver 1.0");
}

// Types 1 to 6 have built-in names; the build places a copy of the scripted driver
// under the name of type 3 beside the test programs.
TEST(Loader, EmptyOrNonStringOverrideFallsBackToTheBuiltInName) {
  // Covers two settings that exist but name no driver: an empty text, and a number where a text is
  // expected. Both must lead to the built-in name instead of a refused load.
  const struct {
    bool asString;
    const char* value;
  } cases[] = {{true, ""}, {false, nullptr}};
  for (const auto& c : cases) {
    LibraryWithSettings library;
    if (c.asString) {
      library.Set("TYPE3", c.value);
    } else {
      library.SetDword("TYPE3", 7);
    }
    library.Attach();
    EXPECT_EQ(LkExtendedStartSession(0, 3, nullptr), 0x30);
  }
}

TEST(Loader, TypeWithoutANameCannotBeLoaded) {
  LibraryWithSettings library;
  library.Attach();
  // Type 8 has neither a setting here nor a built-in name, so there is nothing to load. The
  // descriptor 0x80 below names the same type.
  EXPECT_EQ(LkExtendedStartSession(0, 8, nullptr), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkStartSession(0x80), -1);
  char version[64] = {};
  EXPECT_EQ(LkGetTypeVersion(8, version), VESK_BUS_NOT_LOADED);
  EXPECT_FALSE(TypeLoaded(8));
}

TEST(Loader, ADriverFileThatIsNotALibraryIsRefused) {
  LibraryWithSettings library;
  // TYPE12 names a file that exists but holds plain text, TYPE13 one that this test does not
  // create. Both must give the same answer as any other failed load.
  library.Set("TYPE12", TestWorkPath(".notalibrary"));
  {
    std::FILE* junk = std::fopen(TestWorkPath(".notalibrary").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("this is not a library", junk);
    std::fclose(junk);
  }
  library.Set("TYPE13", TestWorkPath(".missing"));
  library.Attach();
  EXPECT_EQ(LkExtendedStartSession(0, 12, nullptr), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkExtendedStartSession(0, 13, nullptr), VESK_BUS_NOT_LOADED);
}

// A detach leaves every type not loaded, so the next detach releases nothing. The
// test keeps a reference of its own to the driver: a second release by the library
// would drop the last one and unmap the driver under the test's feet.
TEST(Loader, DetachReleasesEachDriverOnceAndUnloadsEveryType) {
  LibraryWithSettings library;
  const std::string path = Driver(ScriptedVariant::Full);
  library.Set("TYPE9", path);
  platform::LibraryHandle own = platform::LoadLibraryByName(path.c_str());
  ASSERT_NE(own, nullptr);
  // The entry is looked up through the test's own handle, not through the dispatch table, so it
  // can still be called after the library has cleared its slots.
  const auto version = reinterpret_cast<short(VESK_API*)(char*)>(platform::LookupEntry(own, "LkGetVersion"));
  ASSERT_NE(version, nullptr);
  char text[256] = {};
  // Repeating the cycle also shows that an attach after a double detach can load the driver again.
  for (int cycle = 0; cycle < 3; ++cycle) {
    library.Attach();
    ASSERT_EQ(LkExtendedStartSession(1, 9, nullptr), 0x91) << "cycle " << cycle;
    ASSERT_TRUE(TypeLoaded(9));
    OnProcessDetach(false);
    EXPECT_FALSE(TypeLoaded(9)) << "cycle " << cycle;
    EXPECT_EQ(SlotEntry(9, Slot::LkTouchReset), nullptr);
    EXPECT_EQ(LkTouchReset(0x91), VESK_BUS_NOT_LOADED);
    OnProcessDetach(false);  // a second detach in a row
    // Calls into the driver's code after both detaches, which works only while the test's
    // reference still keeps the driver mapped.
    EXPECT_GT(version(text), 0) << "the driver was released more than once";
  }
  // Released only after the last call through version, because the pointer may be dangling from
  // here on.
  platform::ReleaseLibrary(own);
}

// An attach after a load that failed, and a detach without an attach, start from a
// clean slate: the type loads once a usable driver is named.
TEST(Loader, AttachAfterAFailedLoadLoadsAgain) {
  LibraryWithSettings library;
  OnProcessDetach(false);  // detach without attach
  library.Set("TYPE10", Driver(ScriptedVariant::NoAdapterSpec));
  library.Attach();
  ASSERT_EQ(LkExtendedStartSession(0, 10, nullptr), VESK_BUS_NOT_LOADED);
  OnProcessDetach(false);
  // The fixture object stays the same, so the store keeps its contents and only the driver name
  // changes. The detach before it must have dropped the failed state of type 10.
  library.Set("TYPE10", Driver(ScriptedVariant::Full));
  library.Attach();
  EXPECT_EQ(LkExtendedStartSession(0, 10, nullptr), 0xA0);
  EXPECT_TRUE(TypeLoaded(10));
}

TEST(Loader, ForwardersOfATypeNotLoadedAnswerNotLoaded) {
  LibraryWithSettings library;
  library.Attach();
  // 0x52 names type 5, port 2. No session was started, so the type is not loaded, and the calls
  // below must not load it themselves.
  const int session = 0x52;
  unsigned char buffer[VESK_STATE_BUFFER_SIZE] = {};
  unsigned char block[4] = {};
  short rom[8] = {};
  EXPECT_EQ(LkTouchReset(session), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkTouchBit(session, 1), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkTouchByte(session, 0xFF), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkValidSession(session), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkGetAdapterSpec(session, nullptr), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkBlockIO(session, block, 4), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkRom(session, buffer, rom), VESK_BUS_NOT_LOADED);
  EXPECT_EQ(LkSearch(session, buffer, 1, 1, 0xF0), VESK_BUS_NOT_LOADED);
  // The optional entries the library never replaces answer -3.
  EXPECT_EQ(LkProgramPulse(session), VESK_BUS_ENTRY_MISSING);
  EXPECT_EQ(LkLine(session, 0), VESK_BUS_ENTRY_MISSING);
  EXPECT_EQ(LkVantorCom(session, 1, 0), VESK_BUS_ENTRY_MISSING);
  EXPECT_EQ(LkVantorLevel(session, 0, 1, 0), VESK_BUS_ENTRY_MISSING);
  // A loaded type gets a generic LkBlockStream when its driver has none. Before any load the slot
  // is empty, and the answer is the one for a missing entry, unlike that of LkBlockIO above.
  EXPECT_EQ(LkBlockStream(session, block, 4), VESK_BUS_ENTRY_MISSING);
}

}  // namespace
}  // namespace vesk::testing
