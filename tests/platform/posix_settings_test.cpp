// Settings on POSIX: where the file is looked for, and reading values through the
// platform interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/registry_file.h"
#include "platform/common/user_paths.h"
#include "platform/environment_variable.h"
#include "platform/scratch_folder.h"

namespace vesk::platform {
namespace {

using test::EnvironmentVariable;
using test::ScratchFolder;

// Checks the choice of paths first with plain arguments, then through the environment and real
// files. The selection functions take the variables' values as parameters, so one table can cover
// unset (null), empty and relative values without touching the process. The fixture points
// VESK32_REGISTRY at a file in a scratch folder; its tests write that file, open a key, read
// values and close the key again. The file has to be in place before OpenSettingsKey can succeed,
// and the test that opened a key also closes it.
TEST(SettingsPath, FollowsTheVariablesInOrder) {
  const struct {
    const char* registry;
    const char* xdgConfig;
    const char* home;
    const char* path;
  } cases[] = {
      {"/etc/x/chosen.reg", "/cfg", "/home/u", "/etc/x/chosen.reg"},
      {"relative.reg", nullptr, nullptr, "relative.reg"},
      {"", "/cfg", "/home/u", "/cfg/corvane/user.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/corvane/user.reg"},
      {nullptr, "", "/home/u", "/home/u/.config/corvane/user.reg"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/corvane/user.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/corvane/user.reg"},
      {nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  // A relative registry path is taken as it stands, while a relative config folder counts as
  // unset: "relative/cfg" with home "/home/u" gives "/home/u/.config/corvane/user.reg". With
  // neither a usable folder nor a home the path is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(user_paths::SelectSettingsPath(c.registry, c.xdgConfig, c.home), c.path)
        << (c.registry ? c.registry : "(unset)") << " " << (c.xdgConfig ? c.xdgConfig : "(unset)");
  }
}

TEST(LogPath, IsPerUser) {
  EXPECT_EQ(user_paths::SelectLogPath("/state", "/home/u"), "/state/corvane/vantorlog.txt");
  EXPECT_EQ(user_paths::SelectLogPath("rel", "/home/u"), "/home/u/.local/state/corvane/vantorlog.txt");
  EXPECT_EQ(user_paths::SelectLogPath(nullptr, "/home/u"), "/home/u/.local/state/corvane/vantorlog.txt");
  EXPECT_EQ(user_paths::SelectLogPath(nullptr, nullptr), "");
}

// The simulator keeps its default bus below the same state folder as the library's
// log: one selection for both.
TEST(StateFolder, FollowsTheXdgRulesLikeTheLog) {
  EXPECT_EQ(user_paths::SelectStateFolder("/state", "/home/u"), "/state");
  EXPECT_EQ(user_paths::SelectStateFolder("relative", "/home/u"), "/home/u/.local/state");
  EXPECT_EQ(user_paths::SelectStateFolder(nullptr, nullptr), "");
  // StateFolder and LogPath apply the same rules to the process environment, so the relative value
  // set here must be passed over in favour of HOME.
  EnvironmentVariable state("XDG_STATE_HOME", "relative/state");
  EnvironmentVariable home("HOME", "/home/someone");
  EXPECT_EQ(user_paths::StateFolder(), "/home/someone/.local/state");
  EXPECT_EQ(user_paths::LogPath(), user_paths::StateFolder() + "/corvane/vantorlog.txt");
}

const char kFile[] =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
    "\"DebugLevel\"=\"4\"\n\"Number\"=dword:0000000c\n";

class SettingsFile : public ::testing::Test {
 protected:
  // The order of these three members matters: file_ is built from folder_, and registry_ from
  // file_. Destruction runs backwards, so registry_ goes before the folder is removed.
  ScratchFolder folder_;
  std::string file_ = (folder_ / "user.reg").string();
  EnvironmentVariable registry_{"VESK32_REGISTRY", file_.c_str()};
};

TEST_F(SettingsFile, ReadsStringsWithTheirTerminatingZero) {
  ScratchFolder::WriteFile(file_, kFile);
  SettingsKey* key = OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  std::uint8_t data[8];
  // Filled with something other than zero, so that the terminating zero found below must have been
  // written by the call.
  std::memset(data, 0xAA, sizeof data);
  std::uint32_t length = sizeof data;
  ValueType type = ValueType::Other;
  ASSERT_TRUE(ReadSettingsValue(key, "debuglevel", &type, data, &length));
  EXPECT_EQ(type, ValueType::String);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 2), std::string("4\0", 2));

  // length is both the room offered and the size returned. The first call left 2 in it, too little
  // for the four bytes of a dword.
  length = sizeof data;
  ASSERT_TRUE(ReadSettingsValue(key, "Number", &type, data, &length));
  EXPECT_EQ(type, ValueType::Other);
  ASSERT_EQ(length, 4u);
  // dword:0000000c arrives low byte first, as 0C 00 00 00.
  EXPECT_EQ(data[0], 0x0C);
  EXPECT_EQ(data[3], 0x00);

  length = sizeof data;
  EXPECT_FALSE(ReadSettingsValue(key, "DebugFile", &type, data, &length));
  CloseSettingsKey(key);
}

TEST_F(SettingsFile, ValueThatDoesNotFitFails) {
  ScratchFolder::WriteFile(file_, kFile);
  SettingsKey* key = OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  std::uint8_t data[2];
  ValueType type;
  std::uint32_t length = 1;  // "4" needs 2 bytes with its zero
  EXPECT_FALSE(ReadSettingsValue(key, "DebugLevel", &type, data, &length));
  length = 2;
  EXPECT_TRUE(ReadSettingsValue(key, "DebugLevel", &type, data, &length));
  // Without room the length is reported, as the registry does.
  length = 0;
  EXPECT_TRUE(ReadSettingsValue(key, "Number", &type, nullptr, &length));
  EXPECT_EQ(length, 4u);
  CloseSettingsKey(key);
}

TEST_F(SettingsFile, NoKeyWithoutAUsableFile) {
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // missing
  ScratchFolder::WriteFile(file_, "");
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // empty
  ScratchFolder::WriteFile(file_, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n");
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // no such section
  // The padding follows a semicolon and is thus a comment, which leaves the size as the one reason
  // for refusal.
  ScratchFolder::WriteFile(file_, std::string(kFile) + ";" + std::string(registry_file::kMaximumFileSize, ' '));
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // too large
  std::filesystem::remove(file_);
  std::filesystem::create_directory(file_);
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // not a file
}

TEST(SettingsFileLocation, UsesTheConfigFolderWhenNoFileIsNamed) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "corvane");
  ScratchFolder::WriteFile(folder / "corvane" / "user.reg", kFile);
  // Unset, because a file named here would take precedence over the config folder.
  EnvironmentVariable registry("VESK32_REGISTRY", nullptr);
  EnvironmentVariable config("XDG_CONFIG_HOME", folder.Path().c_str());
  SettingsKey* key = OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  CloseSettingsKey(key);
}

}  // namespace
}  // namespace vesk::platform
