// Files a user names, as the platform's file layer reads, replaces and locks them:
// anything but a regular file is refused at once, sizes are bounded, a replacement
// is whole or not at all and never goes through a planted link, and a lock makes
// a second process wait or give up with a message.
#include "platform/common/file_access.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/settings_file.h"
#include "platform/scratch_folder.h"

namespace vesk::platform::files {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Ends in bounded time or fails the test: a blocking open would hang here.
template <typename Body>
void WithinASecond(const char* what, Body body) {
  const auto started = std::chrono::steady_clock::now();
  body();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << what;
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileAtOnce) {
  ScratchFolder folder;
  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string path;
    ReadStatus status;
    const char* sentence;
  } cases[] = {
      {"a FIFO", fifo.string(), ReadStatus::NotRegular, "FIFO"},
      {"an endless device", "/dev/zero", ReadStatus::NotRegular, "device"},
      {"a folder", folder.Path().string(), ReadStatus::NotRegular, "folder"},
      {"nothing at all", (folder / "missing").string(), ReadStatus::Missing, "does not exist"},
  };
  for (const auto& c : cases) {
    WithinASecond(c.what, [&] {
      const ReadOutcome outcome = ReadRegularFile(c.path, 1024);
      EXPECT_EQ(outcome.status, c.status) << c.what;
      EXPECT_NE(outcome.problem.find(c.sentence), std::string::npos) << c.what << ": " << outcome.problem;
      EXPECT_TRUE(outcome.bytes.empty()) << c.what;
    });
  }
}

TEST(ReadRegularFile, SizeLimitIsInclusive) {
  ScratchFolder folder;
  const fs::path file = folder / "f";
  ScratchFolder::WriteFile(file, std::string(100, 'x'));
  EXPECT_EQ(ReadRegularFile(file.string(), 100).status, ReadStatus::Read);
  EXPECT_EQ(ReadRegularFile(file.string(), 100).bytes.size(), 100u);
  EXPECT_EQ(ReadRegularFile(file.string(), 99).status, ReadStatus::TooLarge);
}

TEST(ReplaceWholeFile, WritesTheWholeTextAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  const fs::path file = folder / "bus.json";
  ScratchFolder::WriteFile(file, "old");
  std::string problem;
  ASSERT_TRUE(ReplaceWholeFile(file.string(), "new text", &problem)) << problem;
  EXPECT_EQ(ScratchFolder::ReadFile(file), "new text");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A link planted where a writer of fixed temporary names would write is never
// followed: its target keeps its contents.
TEST(ReplaceWholeFile, NeverWritesThroughALinkBesideTheFile) {
  ScratchFolder folder;
  const fs::path file = folder / "bus.json";
  const fs::path victim = folder / "victim.txt";
  ScratchFolder::WriteFile(file, "old");
  ScratchFolder::WriteFile(victim, "precious");
  fs::create_symlink(victim, folder / "bus.json.tmp");
  std::string problem;
  ASSERT_TRUE(ReplaceWholeFile(file.string(), "new", &problem)) << problem;
  EXPECT_EQ(ScratchFolder::ReadFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(folder / "bus.json.tmp"));
  EXPECT_EQ(ScratchFolder::ReadFile(file), "new");
}

// Writing fails part way (the process may not write files longer than 16 bytes):
// the failure is reported and the old file is as it was.
TEST(ReplaceWholeFile, AFailedWriteKeepsTheOldFile) {
  ScratchFolder folder;
  const fs::path file = folder / "bus.json";
  ScratchFolder::WriteFile(file, "old contents");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string problem;
    const bool written = ReplaceWholeFile(file.string(), std::string(64, 'n'), &problem);
    _exit(!written && problem.find("keeps its old contents") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail and say so";
  EXPECT_EQ(ScratchFolder::ReadFile(file), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(ReplaceWholeFile, AFolderThatIsAFileIsReported) {
  ScratchFolder folder;
  ScratchFolder::WriteFile(folder / "state", "a file, not a folder");
  std::string problem;
  EXPECT_FALSE(ReplaceWholeFile((folder / "state" / "bus.json").string(), "x", &problem));
  EXPECT_NE(problem.find("no temporary file can be made"), std::string::npos) << problem;
}

// The replacement has the mode of the file it replaces, whatever the umask: a
// private file stays private, a shared one shared.
TEST(ReplaceWholeFile, KeepsTheModeOfTheFileItReplaces) {
  ScratchFolder folder;
  const mode_t previous = umask(022);
  for (const mode_t mode : {0600, 0640, 0664, 0400}) {
    const fs::path file = folder / ("mode-" + std::to_string(mode));
    ScratchFolder::WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    std::string problem;
    ASSERT_TRUE(ReplaceWholeFile(file.string(), "new", &problem)) << problem;
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode) << std::oct << mode;
    EXPECT_EQ(ScratchFolder::ReadFile(file), "new");
  }
  umask(previous);
}

// A path that is a link (here a link to a relative link to a file in another
// folder) is written through: the links stay, the file they name is replaced, and
// no temporary file is left in either folder.
TEST(ReplaceWholeFile, WritesThroughLinksToTheFileTheyName) {
  ScratchFolder folder;
  fs::create_directories(folder / "real");
  fs::create_directories(folder / "links");
  ScratchFolder::WriteFile(folder / "real" / "bus.json", "old");
  fs::create_symlink("../real/bus.json", folder / "links" / "relative");
  fs::create_symlink(folder / "links" / "relative", folder / "links" / "absolute");
  EXPECT_EQ(FollowLinks((folder / "links" / "absolute").string()), (folder / "links" / "../real/bus.json").string());
  std::string problem;
  ASSERT_TRUE(ReplaceWholeFile((folder / "links" / "absolute").string(), "new", &problem)) << problem;
  EXPECT_TRUE(fs::is_symlink(folder / "links" / "absolute"));
  EXPECT_TRUE(fs::is_symlink(folder / "links" / "relative"));
  EXPECT_EQ(ScratchFolder::ReadFile(folder / "real" / "bus.json"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "links"), fs::directory_iterator()), 2);
}

// A writer killed in the middle of a replacement (by SIGXFSZ at its size limit)
// leaves its temporary file; RemoveStaleTemporaries takes it away once the writer
// has ended, and leaves this process's own temporary file and a folder alone.
TEST(RemoveStaleTemporaries, RemovesTheFileOfAKilledWriterAndNoOther) {
  ScratchFolder folder;
  const fs::path file = folder / "bus.json";
  ScratchFolder::WriteFile(file, "old contents");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string problem;
    ReplaceWholeFile(file.string(), std::string(64, 'n'), &problem);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer is killed part way";
  const std::string own = "." + file.filename().string() + "." + std::to_string(getpid()) + ".1.0.tmp";
  ScratchFolder::WriteFile(folder / own, "a write of this process under way");
  const std::string folderName = ".bus.json." + std::to_string(child) + ".2.0.tmp";
  fs::create_directory(folder / folderName);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.Path())) left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 4u) << "the bus file, the killed writer's file, this process's, the folder";

  EXPECT_EQ(RemoveStaleTemporaries(file.string()), 1);
  EXPECT_EQ(ScratchFolder::ReadFile(file), "old contents");
  EXPECT_TRUE(fs::exists(folder / own));
  EXPECT_TRUE(fs::is_directory(folder / folderName));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3);
}

TEST(StampOf, ChangesWhenTheFileIsReplaced) {
  ScratchFolder folder;
  const fs::path file = folder / "f";
  EXPECT_FALSE(StampOf(file.string()).exists);
  std::string problem;
  ASSERT_TRUE(ReplaceWholeFile(file.string(), "one", &problem));
  const FileStamp first = StampOf(file.string());
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(StampOf(file.string()), first);
  ASSERT_TRUE(ReplaceWholeFile(file.string(), "one", &problem));  // same size, same text
  EXPECT_NE(StampOf(file.string()), first);
}

// A second process waits for the lock and gives up after its wait with a message;
// once the holder lets go, it gets the lock.
TEST(FileLock, ASecondProcessWaitsThenGivesUp) {
  ScratchFolder folder;
  const std::string lockPath = (folder / "bus.json.lock").string();
  FileLock lock;
  std::string problem;
  ASSERT_TRUE(lock.Acquire(lockPath, 0, &problem)) << problem;
  auto tryInChild = [&](std::uint32_t wait) {
    const pid_t child = fork();
    if (child == 0) {
      FileLock other;
      std::string why;
      const bool got = other.Acquire(lockPath, wait, &why);
      _exit(got ? 0 : why.find("in use") != std::string::npos ? 2 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(tryInChild(100), 2) << "held elsewhere: refused with a message";
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  lock.Release();
  EXPECT_EQ(tryInChild(100), 0);
}

TEST(FileLock, RefusesALinkOrAFolderAsItsFile) {
  ScratchFolder folder;
  ScratchFolder::WriteFile(folder / "victim", "precious");
  fs::create_symlink(folder / "victim", folder / "link.lock");
  fs::create_directory(folder / "folder.lock");
  for (const char* name : {"link.lock", "folder.lock"}) {
    FileLock lock;
    std::string problem;
    EXPECT_FALSE(lock.Acquire((folder / name).string(), 0, &problem)) << name;
    EXPECT_FALSE(problem.empty()) << name;
  }
  EXPECT_EQ(ScratchFolder::ReadFile(folder / "victim"), "precious");
}

// What the vesk tool is told about a settings file: usable, missing (the only case
// in which it may use its own defaults), or refused with FILE:LINE.
TEST(SettingsVerdict, TellsMissingFromBroken) {
  ScratchFolder folder;
  const fs::path good = folder / "good.reg";
  const fs::path bad = folder / "bad.reg";
  const fs::path fifo = folder / "fifo.reg";
  ScratchFolder::WriteFile(good, "REGEDIT4\n[HKCU\\Software\\Corvane\\Vantor Drivers]\n\"A\"=\"1\"\n");
  ScratchFolder::WriteFile(bad, "REGEDIT4\n[HKCU\\Software\\Corvane\\Vantor Drivers]\n\"A\"=1\n");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  using State = settings_file::Verdict::State;
  const struct {
    std::string path;
    State state;
    std::string problem;
  } cases[] = {
      {good.string(), State::Usable, ""},
      {(folder / "none.reg").string(), State::Missing, ""},
      {bad.string(), State::Refused, bad.string() + ":3: "},
      {folder.Path().string(), State::Refused, folder.Path().string() + ": the file is a folder"},
      {fifo.string(), State::Refused, fifo.string() + ": the file is a FIFO"},
  };
  for (const auto& c : cases) {
    WithinASecond(c.path.c_str(), [&] {
      const settings_file::Verdict verdict = settings_file::Examine(c.path);
      EXPECT_EQ(verdict.state, c.state) << c.path;
      EXPECT_EQ(verdict.problem.substr(0, c.problem.size()), c.problem) << verdict.problem;
    });
  }
}

}  // namespace
}  // namespace vesk::platform::files
