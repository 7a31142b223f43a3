// Settings written through the test seams are what the library reads back
// (Windows: the registry of the running prefix; POSIX: the file of $VESK32_REGISTRY).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/test_seams.h"
#if !defined(_WIN32)
#include "platform/environment_variable.h"
#include "platform/scratch_folder.h"
#endif

namespace vesk::platform {
namespace {

// Runs each test against a settings key that does not exist at the start and is removed again at
// the end. Tests write through the functions in testing and read through the platform interface,
// so both sides must agree on names, types and bytes. On POSIX the members redirect
// VESK32_REGISTRY to a scratch file; they are constructed before SetUp runs, so the first removal
// already acts on that file and not on the user's own.
class SettingsSeams : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::RemoveSettingsKey()); }
  void TearDown() override { testing::RemoveSettingsKey(); }

  // The value's bytes, or nothing when it cannot be read.
  static std::optional<std::string> Read(const char* name, ValueType* type) {
    // Opens the key anew for each read, so the result reflects what was last written and no handle
    // is left open between writes.
    SettingsKey* key = OpenSettingsKey();
    if (key == nullptr) return std::nullopt;
    std::uint8_t data[256];
    std::uint32_t length = sizeof data;
    const bool read = ReadSettingsValue(key, name, type, data, &length);
    CloseSettingsKey(key);
    if (!read) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), length);
  }

#if !defined(_WIN32)
  test::ScratchFolder folder_;
  // Nothing here creates the "settings" folder, so the first write has to succeed without it.
  std::string file_ = (folder_ / "settings" / "user.reg").string();
  test::EnvironmentVariable registry_{"VESK32_REGISTRY", file_.c_str()};
#endif
};

TEST_F(SettingsSeams, WrittenValuesAreReadBack) {
  EXPECT_EQ(OpenSettingsKey(), nullptr);
  ASSERT_TRUE(testing::WriteStringSetting("DebugLevel", "4"));
  ASSERT_TRUE(testing::WriteStringSetting("DebugFile", "c:\\logs\\say \"hi\".txt"));
  ASSERT_TRUE(testing::WriteDwordSetting("Number", 0x0102030C));
  ASSERT_TRUE(testing::WriteStringSetting("Empty", ""));

  ValueType type = ValueType::Other;
  // The length is given explicitly because the expected text contains a zero, where a plain
  // literal would end.
  EXPECT_EQ(Read("DebugLevel", &type), std::string("4\0", 2));
  EXPECT_EQ(type, ValueType::String);
  EXPECT_EQ(Read("debugfile", &type), std::string("c:\\logs\\say \"hi\".txt") + '\0');
  EXPECT_EQ(type, ValueType::String);
  // 0x0102030C is read back low byte first: 0C 03 02 01.
  EXPECT_EQ(Read("Number", &type), std::string("\x0C\x03\x02\x01", 4));
  EXPECT_EQ(type, ValueType::Other);
  // An empty string is still one byte long, its terminating zero, and so differs from a value that
  // is absent.
  EXPECT_EQ(Read("Empty", &type), std::string("\0", 1));
  EXPECT_EQ(type, ValueType::String);
}

TEST_F(SettingsSeams, RewritingOrDeletingOneValueKeepsTheOthers) {
  ASSERT_TRUE(testing::WriteStringSetting("DebugLevel", "4"));
  ASSERT_TRUE(testing::WriteStringSetting("TYPE5", "driver5"));
  ASSERT_TRUE(testing::WriteStringSetting("DebugLevel", "12"));
  ValueType type;
  EXPECT_EQ(Read("DebugLevel", &type), std::string("12") + '\0');
  EXPECT_EQ(Read("TYPE5", &type), std::string("driver5") + '\0');

  ASSERT_TRUE(testing::DeleteSetting("DebugLevel"));
  // Deleting a name that was never written counts as success.
  ASSERT_TRUE(testing::DeleteSetting("NeverWritten"));
  EXPECT_EQ(Read("DebugLevel", &type), std::nullopt);
  EXPECT_EQ(Read("TYPE5", &type), std::string("driver5") + '\0');
}

TEST_F(SettingsSeams, RemovedKeyCannotBeOpened) {
  ASSERT_TRUE(testing::WriteStringSetting("DebugLevel", "4"));
  SettingsKey* key = OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  CloseSettingsKey(key);
  ASSERT_TRUE(testing::RemoveSettingsKey());
  EXPECT_EQ(OpenSettingsKey(), nullptr);
  EXPECT_TRUE(testing::RemoveSettingsKey());  // already gone
  EXPECT_TRUE(testing::DeleteSetting("DebugLevel"));
  EXPECT_EQ(OpenSettingsKey(), nullptr);  // deleting a value makes no key
}

TEST_F(SettingsSeams, StringOneByteTooLongForTheRoomFails) {
  ASSERT_TRUE(testing::WriteStringSetting("DebugFile", "abc"));
  SettingsKey* key = OpenSettingsKey();
  ASSERT_NE(key, nullptr);
  std::uint8_t data[4];
  ValueType type;
  // "abc" takes 4 bytes with its zero. Room for 3 would hold the letters alone, and the call must
  // fail rather than return them unterminated.
  std::uint32_t length = 3;
  EXPECT_FALSE(ReadSettingsValue(key, "DebugFile", &type, data, &length));
  length = 4;
  EXPECT_TRUE(ReadSettingsValue(key, "DebugFile", &type, data, &length));
  EXPECT_EQ(length, 4u);
  CloseSettingsKey(key);
}

}  // namespace
}  // namespace vesk::platform
