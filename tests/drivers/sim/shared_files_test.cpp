// Bus and state files as a hostile or careless user leaves them, and one bus file
// shared by several processes: every case ends at once with a message, a failed
// write-back is reported with the old file intact, and no write is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bus_file.h"
#include "port_table.h"
#include "sim_master.h"
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace vsim::test {
namespace {

constexpr int kPort = 9;
const std::string kOneNvram = R"({"version":1,"devices":[{"family":"0C","serial":1}]})";

std::string Path(const std::filesystem::path& p) { return p.string(); }

template <typename Body>
void WithinASecond(const std::string& what, Body body) {
  const auto started = std::chrono::steady_clock::now();
  body();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << what;
}

class SharedFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    SetEnvironment("VSIM32_STATE_DIR", nullptr);
    control::VsimClearBus(kPort);
    control::VsimClearBus(0);
  }
};

// Files that are not bus files are refused before a byte is taken from them, and
// the port keeps the bus it had.
TEST_F(SharedFiles, WhatIsNotABusFileIsRefusedAtOnce) {
  const auto folder = FreshFolder("not-bus-files");
  WriteText(folder / "trailing-zero.json", std::string(R"({"version":1,"devices":[]})") + '\0' + "junk");
  struct Case {
    std::string what;
    std::string path;
    std::string sentence;
  };
  std::vector<Case> cases = {
      {"a zero byte after the document", Path(folder / "trailing-zero.json"), "zero byte"},
      {"a folder", Path(folder), "folder"},
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo(Path(folder / "fifo.json").c_str(), 0600), 0);
  cases.push_back({"a FIFO", Path(folder / "fifo.json"), "FIFO"});
  cases.push_back({"an endless device", "/dev/zero", "device"});
#endif
  SimMaster bus(kPort);
  bus.Add(0x10, 5);
  for (const Case& c : cases) {
    WithinASecond(c.what, [&] {
      EXPECT_EQ(control::VsimLoadBus(kPort, c.path.c_str()), VSIM_ERROR_FILE) << c.what;
      EXPECT_NE(LastErrorText().find(c.sentence), std::string::npos) << c.what << ": " << LastErrorText();
      EXPECT_EQ(control::VsimDeviceCount(kPort), 1) << c.what;
    });
  }
}

TEST_F(SharedFiles, AStateFolderThatIsAFileFailsTheSessionStart) {
  const auto folder = FreshFolder("state-is-a-file");
  WriteText(folder / "state", "a file, not a folder");
  SetEnvironment("VSIM32_STATE_DIR", Path(folder / "state").c_str());
  ASSERT_EQ(control::VsimReloadBus(0), VSIM_OK) << "nothing to read yet: the built-in bus";
  EXPECT_EQ(entry::ExtendedStartSession(0, 0, nullptr), entry::kStartBusFailed);
  EXPECT_NE(LastErrorText().find("cannot be made"), std::string::npos) << LastErrorText();
}

// Another process wrote the bus file in its turn: the next session start takes the
// bus from the file again rather than writing a stale bus over it later.
TEST_F(SharedFiles, AFileReplacedBetweenSessionsIsReadAgain) {
  const auto folder = FreshFolder("replaced");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  ASSERT_EQ(s, kPort);
  EXPECT_EQ(entry::EndSession(s), 1);
  WriteText(folder / "other.json", R"({"devices":[{"family":"0C","serial":1},{"family":"10","serial":2}]})");
  std::filesystem::rename(folder / "other.json", file);
  s = entry::ExtendedStartSession(kPort, 0, nullptr);
  ASSERT_EQ(s, kPort);
  EXPECT_EQ(control::VsimDeviceCount(kPort), 2);
  EXPECT_EQ(entry::EndSession(s), 1);
}

#ifndef _WIN32
// Exit code of a child process that runs `body` (its result is the code).
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process may write no file longer than 64 bytes: the write-back fails. The
// session end says so, VsimLastError tells why, and the bus file is as it was.
TEST_F(SharedFiles, AFailedWriteBackIsReportedAndTheOldFileKept) {
  const auto folder = FreshFolder("write-back-fails");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  const int code = InChild([&] {
    if (control::VsimLoadBus(kPort, Path(file).c_str()) != VSIM_OK) return 10;
    const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
    const unsigned char data[2] = {0xC0, 0xDE};
    if (control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 0, data, 2) != 2) return 11;
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (entry::EndSession(s) != 0) return 12;
    return LastErrorText().find("not saved") != std::string::npos ? 0 : 13;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadText(file), kOneNvram);
}

TEST_F(SharedFiles, ALinkPlantedBesideTheBusFileIsLeftAlone) {
  const auto folder = FreshFolder("planted-link");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  WriteText(folder / "victim.txt", "precious");
  std::filesystem::create_symlink(folder / "victim.txt", Path(file) + ".tmp");
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  const unsigned char data[1] = {0x42};
  ASSERT_EQ(control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 0, data, 1), 1);
  EXPECT_EQ(entry::EndSession(s), 1);
  EXPECT_EQ(ReadText(folder / "victim.txt"), "precious");
  EXPECT_NE(ReadText(file).find("\"memory\": \"42"), std::string::npos);
}

TEST_F(SharedFiles, AFifoAsTheStateFileFailsTheSessionStartAtOnce) {
  const auto folder = FreshFolder("state-fifo");
  ASSERT_EQ(mkfifo(Path(folder / "default-bus.json").c_str(), 0600), 0);
  SetEnvironment("VSIM32_STATE_DIR", Path(folder).c_str());
  WithinASecond("a FIFO state file", [&] {
    EXPECT_EQ(control::VsimReloadBus(0), VSIM_ERROR_FILE);
    EXPECT_EQ(entry::ExtendedStartSession(0, 0, nullptr), entry::kStartBusFailed);
  });
  EXPECT_NE(LastErrorText().find("FIFO"), std::string::npos) << LastErrorText();
}

#endif

// A process started from this test (bus_file_user.cpp), and its exit code.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) : program_(VSIM_BUS_FILE_USER), args_(args) {
#ifdef _WIN32
    // The Windows runtime joins the arguments into one command line as they are:
    // a path with a space must be quoted to stay one argument (the paths hold no
    // quotes and end in no backslash).
    program_ = "\"" + program_ + "\"";
    for (std::string& arg : args_) arg = "\"" + arg + "\"";
#endif
    std::vector<char*> argv;
    argv.push_back(program_.data());
    for (std::string& arg : args_) argv.push_back(arg.data());
    argv.push_back(nullptr);
#ifdef _WIN32
    handle_ = _spawnv(_P_NOWAIT, VSIM_BUS_FILE_USER, argv.data());
#else
    if (posix_spawn(&pid_, VSIM_BUS_FILE_USER, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
#endif
  }
  // The process id, as a writer's temporary file names it.
  std::uint32_t Id() const {
#ifdef _WIN32
    return handle_ == -1 ? 0 : GetProcessId(reinterpret_cast<HANDLE>(handle_));
#else
    return pid_ < 0 ? 0 : static_cast<std::uint32_t>(pid_);
#endif
  }
  int Wait() {
#ifdef _WIN32
    int code = -1;
    if (handle_ == -1 || _cwait(&code, handle_, 0) == -1) return -1;
    return code;
#else
    int status = 0;
    if (pid_ < 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
  std::string program_;
  std::vector<std::string> args_;
#ifdef _WIN32
  std::intptr_t handle_ = -1;
#else
  pid_t pid_ = -1;
#endif
};

// Several processes each add 1 to a counter in the bus file's device memory, many
// times, while another reads the file over and over. Each increment is a whole
// session: load, change, write back. Afterwards the counter holds every increment
// and every read of the file parsed. (Without the lock, 114 of 160 increments were
// lost.)
TEST_F(SharedFiles, ProcessesSharingABusFileLoseNoWrite) {
  constexpr int kWriters = 4;
  constexpr int kIncrements = 40;
  const auto folder = FreshFolder("shared");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  const auto done = folder / "writers-done";

  Child reader({"reader", Path(file), Path(done)});
  std::vector<Child> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back(std::vector<std::string>{"writer", Path(file), std::to_string(kIncrements)});
  for (Child& writer : writers) EXPECT_EQ(writer.Wait(), 0) << "a writer failed (see bus_file_user.cpp for the step)";
  WriteText(done, "");
  EXPECT_EQ(reader.Wait(), 0) << "every read of the file parsed";

  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  unsigned char count[2];
  ASSERT_EQ(control::VsimReadMemory(kPort, 0, VSIM_AREA_DATA, 0, count, 2), 2);
  EXPECT_EQ(count[0] | (count[1] << 8), kWriters * kIncrements);
}

std::uint32_t ThisProcess() {
#ifdef _WIN32
  return static_cast<std::uint32_t>(_getpid());
#else
  return static_cast<std::uint32_t>(getpid());
#endif
}

bool AppearsWithinTenSeconds(const std::filesystem::path& file) {
  for (int waited = 0; waited < 10000; waited += 10) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

BusDescription BusIn(const std::filesystem::path& file) {
  BusDescription description;
  std::string error;
  EXPECT_TRUE(ReadBusFile(file, description, error)) << error;
  return description;
}

bool HasDevice(const BusDescription& bus, const RomNumber& rom) {
  return std::any_of(bus.devices.begin(), bus.devices.end(),
                     [&](const DeviceSpec& device) { return device.rom == rom; });
}

// A control entry that changes the bus outside a session is a turn at the file of
// its own: while another process holds a session on the file (with a device added
// and not yet written back), the entry waits for the session's end and makes its
// change to the bus that session wrote. (Without the lock the entry wrote at once
// and the session's end wrote its own bus over it.)
TEST_F(SharedFiles, AChangeOutsideASessionWaitsForAnotherProcesssTurn) {
  const struct {
    const char* entry;
    int (*change)();
    bool adds;  // else it writes 0x5A to byte 7 of device 0
  } cases[] = {
      {"VsimAddDevice", [] { return control::VsimAddDevice(kPort, 0x10, 88); }, true},
      {"VsimWriteMemory",
       [] {
         const unsigned char byte = 0x5A;
         return control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 7, &byte, 1);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto folder = FreshFolder("change-waits");
    const auto file = folder / "bus.json";
    WriteText(file, kOneNvram);
    ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
    Child holder({"holder", Path(file), Path(folder / "holding"), "300"});
    ASSERT_TRUE(AppearsWithinTenSeconds(folder / "holding"));
    EXPECT_GE(c.change(), 0) << LastErrorText();
    EXPECT_EQ(holder.Wait(), 0) << "the holder's session (see bus_file_user.cpp for the step)";
    const BusDescription bus = BusIn(file);
    EXPECT_TRUE(HasDevice(bus, MakeRom(0x10, 77))) << "the holder's device is kept";
    EXPECT_EQ(HasDevice(bus, MakeRom(0x10, 88)), c.adds);
    ASSERT_FALSE(bus.devices.empty());
    ASSERT_GT(bus.devices[0].memory.data.size(), 7u);
    EXPECT_EQ(bus.devices[0].memory.data[7], c.adds ? 0x00 : 0x5A);
  }
}

// VsimSaveBus writes this process's bus as it stands, but never into the middle of
// another process's turn: it waits for that session's end and writes after it.
// (Without the lock it wrote at once, and the session's end wrote over it.)
TEST_F(SharedFiles, SavingWaitsForAnotherProcesssTurn) {
  const auto folder = FreshFolder("save-waits");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  Child holder({"holder", Path(file), Path(folder / "holding"), "300"});
  ASSERT_TRUE(AppearsWithinTenSeconds(folder / "holding"));
  EXPECT_EQ(control::VsimSaveBus(kPort, nullptr), VSIM_OK) << LastErrorText();
  EXPECT_EQ(holder.Wait(), 0) << "the holder's session (see bus_file_user.cpp for the step)";
  const BusDescription bus = BusIn(file);
  EXPECT_EQ(bus.devices.size(), 1u) << "the file holds what was saved last: this process's bus";
  EXPECT_FALSE(HasDevice(bus, MakeRom(0x10, 77)));
}

// A writer killed during a write-back leaves its temporary file beside the bus
// file. The next session start removes it, by the process id in its name; the file
// of a writer that still runs, this process's own, and every other name stay.
TEST_F(SharedFiles, ASessionStartRemovesTheTemporaryFilesOfEndedWriters) {
  const auto folder = FreshFolder("stale-temporaries");
  const auto file = folder / "bus.json";
  WriteText(file, kOneNvram);
  Child ended({"no-such-role", "-", "-"});
  const std::uint32_t endedId = ended.Id();
  ASSERT_EQ(ended.Wait(), 2);
  // A writer at work: a session of another process on a bus file of its own, held
  // until this test's session has ended.
  const auto elsewhere = FreshFolder("stale-temporaries-elsewhere");
  WriteText(elsewhere / "bus.json", kOneNvram);
  Child running({"holder", Path(elsewhere / "bus.json"), Path(elsewhere / "holding"), "500"});
  ASSERT_TRUE(AppearsWithinTenSeconds(elsewhere / "holding"));
  auto temporary = [](const std::string& target, std::uint32_t writer) {
    return "." + target + "." + std::to_string(writer) + ".12345.0.tmp";
  };
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {temporary("bus.json", endedId), true},
      {temporary("bus.json", running.Id()), false},
      {temporary("bus.json", ThisProcess()), false},
      {temporary("other.json", endedId), false},
      {".bus.json." + std::to_string(endedId) + ".tmp", false},
  };
  for (const auto& c : cases) WriteText(folder / c.name, "{\"devices\": [");
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(file).c_str()), VSIM_OK);
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  ASSERT_EQ(s, kPort) << LastErrorText();
  EXPECT_EQ(entry::EndSession(s), 1);
  EXPECT_EQ(running.Wait(), 0);
  for (const auto& c : cases) EXPECT_EQ(!std::filesystem::exists(folder / c.name), c.removed) << c.name;
}

#ifdef _WIN32
// A bus file reached through a symbolic link is written through it: the link stays a
// link and the file it names gets the new bus. (Making a link needs a right that a
// Windows user may lack, and Wine answers the call without making one: the test is
// skipped where no link comes into being.)
TEST_F(SharedFiles, AWriteBackGoesThroughALink) {
  const auto folder = FreshFolder("linked");
  std::filesystem::create_directories(folder / "real");
  const auto file = folder / "real" / "bus.json";
  const auto link = folder / "bus.json";
  WriteText(file, kOneNvram);
  const DWORD made = CreateSymbolicLinkA(Path(link).c_str(), "real\\bus.json", 0) ? 0 : GetLastError();
  const DWORD attributes = GetFileAttributesA(Path(link).c_str());
  if (made != 0 || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << made << ")";
  }
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(link).c_str()), VSIM_OK) << LastErrorText();
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  const unsigned char data[1] = {0x42};
  ASSERT_EQ(control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 0, data, 1), 1);
  EXPECT_EQ(entry::EndSession(s), 1) << LastErrorText();
  EXPECT_NE(GetFileAttributesA(Path(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "still a link";
  EXPECT_NE(ReadText(file).find("\"memory\": \"42"), std::string::npos);
}
#else
// A bus file reached through symbolic links (a link to a relative link to the
// file, in another folder) is written through them: the links stay links, the file
// they name gets the new bus, keeps its mode, and the lock lies beside it.
TEST_F(SharedFiles, AWriteBackGoesThroughLinksAndKeepsTheMode) {
  const auto folder = FreshFolder("linked");
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_directories(folder / "links");
  const auto file = folder / "real" / "bus.json";
  WriteText(file, kOneNvram);
  ASSERT_EQ(chmod(Path(file).c_str(), 0600), 0);
  std::filesystem::create_symlink("../real/bus.json", folder / "links" / "bus.json");
  std::filesystem::create_symlink(folder / "links" / "bus.json", folder / "links" / "second");
  ASSERT_EQ(control::VsimLoadBus(kPort, Path(folder / "links" / "second").c_str()), VSIM_OK);
  const int s = entry::ExtendedStartSession(kPort, 0, nullptr);
  const unsigned char data[1] = {0x42};
  ASSERT_EQ(control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 0, data, 1), 1);
  EXPECT_EQ(entry::EndSession(s), 1) << LastErrorText();
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "links" / "bus.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "links" / "second"));
  EXPECT_NE(ReadText(file).find("\"memory\": \"42"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(stat(Path(file).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::filesystem::exists(Path(file) + ".lock"));
  for (const char* sub : {"real", "links"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder / sub)) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " is left behind";
    }
  }
}
#endif

// A slot reaches only the devices still listening: once a match has picked one
// device of a hundred, only that one takes part; a search pass leaves only the
// device it found.
TEST_F(SharedFiles, SlotsReachOnlyTheDevicesStillListening) {
  SimMaster bus(kPort);
  for (int i = 0; i < 100; ++i) bus.Add(0x0C, static_cast<std::uint64_t>(i + 1));
  Bus& simulated = PortAt(kPort)->bus;
  ASSERT_EQ(bus.Reset(), 1);
  EXPECT_EQ(simulated.ListeningCount(), 100);
  ASSERT_TRUE(bus.Select(bus.RomOf(42)));
  EXPECT_EQ(simulated.ListeningCount(), 1);
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0xF0);
  for (int bit = 0; bit < 64; ++bit) {
    const int first = bus.Bit(1);
    const int complement = bus.Bit(1);
    bus.Bit(first == 0 && complement == 1 ? 0 : (first == 1 && complement == 0 ? 1 : 0));
  }
  EXPECT_EQ(simulated.ListeningCount(), 1);
  bus.Byte(0xFF);  // an unknown command to the device found: it drops out too
  ASSERT_EQ(bus.Reset(), 1);
  bus.Byte(0x00);
  EXPECT_EQ(simulated.ListeningCount(), 0);
}

}  // namespace
}  // namespace vsim::test
