// Loading libraries: the empty name, missing names, and plain names that must not
// be found in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/scratch_folder.h"

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

using ProbeEntry = int (*)();

TEST(LibraryLoading, EmptyOrMissingNameLoadsNothing) {
  EXPECT_EQ(LoadLibraryByName(""), nullptr);
  EXPECT_EQ(LoadLibraryByName(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryByName("vesk-no-such-library-7f3a"), nullptr);
}

class CopiedProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VESK_PROBE_MODULE, folder_ / kCopyName);
    previous_ = fs::current_path();
    fs::current_path(folder_.Path());
  }
  void TearDown() override { fs::current_path(previous_); }

#if defined(_WIN32)
  static constexpr const char* kCopyName = "vesk_cwd_probe.dll";
#else
  static constexpr const char* kCopyName = "libvesk_cwd_probe.so";
#endif
  ScratchFolder folder_;
  fs::path previous_;
};

TEST_F(CopiedProbe, PlainNameIsNotSearchedInTheCurrentDirectory) {
  ASSERT_TRUE(fs::exists(kCopyName));
  LibraryHandle library = LoadLibraryByName(kCopyName);
  EXPECT_EQ(library, nullptr);
  ReleaseLibrary(library);
}

TEST_F(CopiedProbe, PathLoadsAndEntriesAreFoundByExactName) {
  const std::string path = (folder_ / kCopyName).string();
  LibraryHandle library = LoadLibraryByName(path.c_str());
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<ProbeEntry>(LookupEntry(library, "vesk_probe_answer"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 42);
  EXPECT_EQ(LookupEntry(library, "vesk_probe_Answer"), nullptr);
  EXPECT_EQ(LookupEntry(library, "vesk_probe_answerX"), nullptr);
  EXPECT_EQ(LookupEntry(library, nullptr), nullptr);
  ReleaseLibrary(library);
}

#if defined(_WIN32)
// The application's folder stays searched for plain names.
TEST(LibraryLoading, PlainNameIsFoundBesideTheApplication) {
  const std::string name = fs::path(VESK_PROBE_MODULE).filename().string();
  LibraryHandle library = LoadLibraryByName(name.c_str());
  ASSERT_NE(library, nullptr);
  EXPECT_NE(LookupEntry(library, "vesk_probe_answer"), nullptr);
  ReleaseLibrary(library);
}
#endif

}  // namespace
}  // namespace vesk::platform
