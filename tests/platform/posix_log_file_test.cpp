// The debug log file on POSIX: created for its user alone; the default log never
// through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/environment_variable.h"
#include "platform/platform.h"
#include "platform/scratch_folder.h"

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using test::EnvironmentVariable;
using test::ScratchFolder;

TEST(LogFile, IsCreatedReadableByItsUserAloneAndAppended) {
  ScratchFolder folder;
  const fs::path log = folder / "log.txt";
  for (const char* line : {"first\n", "second\n"}) {
    std::FILE* stream = OpenLogForAppend(log.c_str());
    ASSERT_NE(stream, nullptr);
    std::fputs(line, stream);
    std::fclose(stream);
  }
  EXPECT_EQ(ScratchFolder::ReadFile(log), "first\nsecond\n");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The default log refuses a link at its name (planted there, it would make the
// library append to a file of someone else's choice); a log path the user
// configured is the user's choice and may be a link.
TEST(LogFile, OnlyTheDefaultLogRefusesASymbolicLink) {
  ScratchFolder folder;
  const fs::path state = folder / "state";
  EnvironmentVariable variable("XDG_STATE_HOME", state.c_str());
  const fs::path defaultLog = DefaultLogPath();
  fs::create_directories(defaultLog.parent_path());
  const fs::path target = folder / "victim.txt";
  ScratchFolder::WriteFile(target, "precious\n");
  fs::create_symlink(target, defaultLog);
  EXPECT_EQ(OpenLogForAppend(defaultLog.c_str()), nullptr);
  fs::remove(defaultLog);
  fs::create_symlink(folder / "missing.txt", defaultLog);
  EXPECT_EQ(OpenLogForAppend(defaultLog.c_str()), nullptr);
  EXPECT_EQ(ScratchFolder::ReadFile(target), "precious\n");
  EXPECT_FALSE(fs::exists(folder / "missing.txt"));

  const fs::path configured = folder / "configured.txt";
  fs::create_symlink(target, configured);
  std::FILE* stream = OpenLogForAppend(configured.c_str());
  ASSERT_NE(stream, nullptr);
  std::fputs("appended\n", stream);
  std::fclose(stream);
  EXPECT_EQ(ScratchFolder::ReadFile(target), "precious\nappended\n");
}

TEST(LogFile, EmptyOrUnreachablePathFails) {
  ScratchFolder folder;
  EXPECT_EQ(OpenLogForAppend(""), nullptr);
  EXPECT_EQ(OpenLogForAppend(nullptr), nullptr);
  // A folder named in the settings is not created.
  EXPECT_EQ(OpenLogForAppend((folder / "no" / "log.txt").c_str()), nullptr);
  EXPECT_FALSE(fs::exists(folder / "no"));
}

TEST(DefaultLog, LivesInTheUsersStateFolderCreatedOnFirstOpen) {
  ScratchFolder folder;
  const fs::path state = folder / "state";
  EnvironmentVariable variable("XDG_STATE_HOME", state.c_str());
  const std::string path = DefaultLogPath();
  EXPECT_EQ(path, (state / "corvane" / "vantorlog.txt").string());
  EXPECT_FALSE(fs::exists(state));  // naming the default creates nothing
  std::FILE* stream = OpenLogForAppend(path.c_str());
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(fs::status(state / "corvane").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(DefaultLog, FallsBackToTheHomeFolder) {
  EnvironmentVariable state("XDG_STATE_HOME", nullptr);
  EnvironmentVariable home("HOME", "/home/someone");
  EXPECT_STREQ(DefaultLogPath(), "/home/someone/.local/state/corvane/vantorlog.txt");
}

TEST(DefaultLog, TooLongForTheLibrarysPathRoomIsNotUsed) {
  const std::string longFolder = "/" + std::string(300, 'd');
  EnvironmentVariable state("XDG_STATE_HOME", longFolder.c_str());
  EXPECT_STREQ(DefaultLogPath(), "");
}

}  // namespace
}  // namespace vesk::platform
