// Loading libraries: the empty name, missing names, and plain names that must not
// be found in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Names with a folder part that does not start from a root depend on the current
// directory: refused, although the probe sits right there (the test works in the
// folder that holds it).
TEST_F(CopiedProbe, RelativeNameWithAFolderIsRefused) {
  fs::create_directories(folder_ / "sub");
  fs::copy_file(VESK_PROBE_MODULE, folder_ / "sub" / kCopyName);
  const std::string inSub = std::string("sub/") + kCopyName;
  const std::string dotted = std::string("./") + kCopyName;
  std::vector<std::string> names = {inSub, dotted, "../" + folder_.Path().filename().string() + "/" + kCopyName};
#if defined(_WIN32)
  names.push_back(std::string("sub\\") + kCopyName);
  names.push_back(std::string(".\\") + kCopyName);
  // Drive-relative: the current directory of drive Z:, where the tests run under Wine.
  names.push_back(std::string("Z:") + kCopyName);
#endif
  for (const std::string& name : names) {
    LibraryHandle library = LoadLibraryByName(name.c_str());
    EXPECT_EQ(library, nullptr) << name;
    ReleaseLibrary(library);
  }
}

TEST_F(CopiedProbe, ADirectoryIsNotLoaded) {
  fs::create_directories(folder_ / "folder.so");
  EXPECT_EQ(LoadLibraryByName((folder_ / "folder.so").string().c_str()), nullptr);
}

#if !defined(_WIN32)
// A link is the user's way of naming a driver somewhere else (and the usual shape of
// an installed library): followed.
TEST_F(CopiedProbe, ALinkToALibraryLoads) {
  fs::create_symlink(folder_ / kCopyName, folder_ / "link.so");
  LibraryHandle library = LoadLibraryByName((folder_ / "link.so").c_str());
  ASSERT_NE(library, nullptr);
  EXPECT_NE(LookupEntry(library, "vesk_probe_answer"), nullptr);
  ReleaseLibrary(library);
}

// The library's private driver folder, vesk32/ beside its own folder (here: beside
// the test program, which carries the library's objects), is searched for plain
// names after the folder itself.
TEST(LibraryLoading, PlainNameIsFoundInThePrivateDriverFolder) {
  const fs::path privateFolder = fs::path(VESK_PROBE_MODULE).parent_path() / "vesk32";
  const char* const name = "libvesk_private_folder_probe.so";
  fs::create_directories(privateFolder);
  fs::copy_file(VESK_PROBE_MODULE, privateFolder / name, fs::copy_options::overwrite_existing);
  LibraryHandle library = LoadLibraryByName(name);
  fs::remove(privateFolder / name);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(LookupEntry(library, "vesk_probe_answer"), nullptr);
  ReleaseLibrary(library);
}
#endif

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
