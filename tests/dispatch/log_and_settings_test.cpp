// Start-up settings: the debug level, the log, the default port and the version.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dispatch/debug_log.h"
#include "dispatch/settings.h"
#include "dispatch/vesk32.h"
#include "library_fixture.h"
#include "platform/platform.h"
#include "support/scripted_bus.h"

namespace vesk::testing {
namespace {

// Each text must give either a usable level or no log at all. A leading blank is skipped and
// reading stops at the first other character, so " 3" gives 3 and "1x" gives 1, while "12" is a
// number but out of range and gives 0.
TEST(DebugSettings, LevelTextsOutsideTheRangeOrNotNumbersGiveNoLog) {
  const struct {
    const char* text;
    int level;
  } cases[] = {{"12", 0}, {"abc", 0}, {"-1", 0}, {"", 0}, {" 3", 3}, {"9", 9}, {"1x", 1}, {"99999999999", 0}};
  for (const auto& c : cases) {
    LibraryWithSettings library;
    library.EnableLog(1);
    // Replaces the level that EnableLog stored but keeps its file name, so the level text alone
    // decides whether a log appears. EnableLog also removed any older file, so one found after
    // Attach was created by it.
    library.Set("DebugLevel", c.text);
    library.Attach();
    EXPECT_EQ(DebugLevel(), c.level) << '"' << c.text << '"';
    EXPECT_EQ(std::filesystem::exists(library.LogPath()), c.level != 0) << '"' << c.text << '"';
    // Starts as a non-null value so that the call has to write null itself when there is no log.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(LkGetDebugFileHandle(&handle), 0);
    EXPECT_EQ(handle != nullptr, c.level != 0);
  }
}

TEST(DebugSettings, LogHeaderIsAppendedAndClosedAtDetach) {
  for (int run = 0; run < 2; ++run) {
    LibraryWithSettings library;
    library.EnableLog(1);
    // EnableLog has just removed the log file. This extra attach and detach writes the first
    // header, and the attach below must add a second one instead of truncating the file.
    if (run == 1) {
      // The second run appends to the first run's log.
      OnProcessAttach();
      OnProcessDetach(false);
    }
    library.Attach();
    const std::string log = library.ReadLog();
    const std::string header = "\n__VESK32>> opened log level 1 at ";
    ASSERT_EQ(log.rfind(header, 0), 0u) << log;
    // Searching from position 1 skips the header at the start, so a hit is a second header,
    // expected only in run 1.
    EXPECT_EQ(log.find(header, 1) != std::string::npos, run == 1);
    EXPECT_NE(log.find(" by process "), std::string::npos);
    // 36 is the length of the version line with its line end; it must be the last thing in the
    // log.
    EXPECT_EQ(log.substr(log.size() - 36), "__VESK32>> driver version 4.01Beta2\n");
    OnProcessDetach(false);
    EXPECT_EQ(DebugLevel(), 0);
    EXPECT_EQ(DebugLogStream(), nullptr);
  }
}

TEST(DebugSettings, AnUnopenableLogFileLeavesTheLibraryWithoutALog) {
  LibraryWithSettings library;
  library.Set("DebugLevel", "2");
  library.Set("DebugFile", TestWorkPath(".no-such-folder") + "/log.txt");
  library.Attach();
  // The stored level is 2, but without an open file the level in force must drop to 0, and
  // DebugPrint then reports 0 characters.
  EXPECT_EQ(DebugLevel(), 0);
  EXPECT_EQ(DebugPrint("nothing %d\n", 1), 0);
}

// A null text in a row means that the value is not stored at all. 70000 does not fit a short and
// keeps its low 16 bits, 70000 - 65536 = 4464.
TEST(DefaultPort, ValuesAreReadAsDecimalTexts) {
  const struct {
    const char* number;
    const char* type;
    short expectedNumber;
    short expectedType;
  } cases[] = {
      {"2", "5", 2, 5}, {nullptr, nullptr, 0, 0}, {"", "x", 0, 0}, {"70000", "-1", 70000 - 65536, -1},
  };
  for (const auto& c : cases) {
    LibraryWithSettings library;
    // Without this value the row with two null texts would leave the store without a key, and the
    // result would be -2 instead of 1.
    library.Set("Unrelated", "1");  // the key exists
    if (c.number != nullptr) library.Set("DefaultPortNum", c.number);
    if (c.type != nullptr) library.Set("DefaultPortType", c.type);
    library.Attach();
    short number = 99;
    short type = 99;
    EXPECT_EQ(LkReadDefaultPort(&number, &type), 1);
    EXPECT_EQ(number, c.expectedNumber);
    EXPECT_EQ(type, c.expectedType);
  }
}

TEST(DefaultPort, NonStringValuesAreIgnoredAndAMissingKeyGivesMinusTwo) {
  {
    LibraryWithSettings library;
    // Writing the number creates the key, so the result is 1 even though the value itself is
    // ignored. In the second half nothing is stored, which gives -2, yet both outputs are still
    // set to 0 and null outputs are accepted.
    library.SetDword("DefaultPortNum", 4);
    library.Attach();
    short number = 99;
    short type = 99;
    EXPECT_EQ(LkReadDefaultPort(&number, &type), 1);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(type, 0);
  }
  LibraryWithSettings library;
  library.Attach();
  short number = 99;
  short type = 99;
  EXPECT_EQ(LkReadDefaultPort(&number, &type), -2);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(LkReadDefaultPort(nullptr, nullptr), -2);
}

TEST(SettingsText, BoundedReadsNeverLeaveAHalfReadValue) {
  LibraryWithSettings library;
  const std::string longest(255, 'a');
  // The limit counts the terminator: 254 characters need 255 bytes and are the longest text that
  // fits.
  library.Set("Fits", std::string(254, 'b'));
  library.Set("TooLong", longest);  // 255 characters and the terminator: 256 bytes
  library.Set("Empty", "");
  library.SetDword("Number", 3);
  platform::SettingsKey* key = platform::OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  SettingText text;
  EXPECT_TRUE(ReadStringSetting(key, "Fits", &text));
  EXPECT_EQ(std::string(text.text), std::string(254, 'b'));
  for (const char* name : {"TooLong", "Empty", "Number", "Missing"}) {
    // Filling the buffer with 'z' first shows that a failed read empties the text and does not
    // leave old or partial contents behind.
    std::memset(text.text, 'z', sizeof text.text);
    EXPECT_FALSE(ReadStringSetting(key, name, &text)) << name;
    EXPECT_STREQ(text.text, "") << name;
  }
  platform::CloseSettingsKey(key);
}

TEST(Version, TextAndTerminator) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(Get_Version(buffer), 1);
  EXPECT_STREQ(buffer, "FF VESK32 V4.01Beta2 08/27/07 (VESK32.DLL)");
  // The text has 42 characters, so its terminator is at index 42 and index 43 must be untouched.
  EXPECT_EQ(buffer[43], 'x');
  EXPECT_EQ(Get_Version(nullptr), 0);
}

}  // namespace
}  // namespace vesk::testing
