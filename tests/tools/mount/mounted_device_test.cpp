// The mount's operations on the simulated bus, in-process and without FUSE: what
// the folder's programs get back, what lands on the device, what a power cut
// leaves, how damaged devices and a device gone are answered, and what the
// operations cost on the bus against the vesk commands that do the same.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bus_session.h"
#include "command_line.h"
#include "commands.h"
#include "device_choice.h"
#include "device_speed.h"
#include "mount/mounted_device.h"
#include "mount/replacement_record.h"
#include "mount/write_back.h"
#include "platform/test_seams.h"
#include "support/simulated_bus.h"
#include "vesk32.h"

namespace vesk::tool::mount {
namespace {

constexpr int kPort = 3;
constexpr int kPortType = 8;
constexpr std::uint32_t kStart = 1000000;
constexpr std::uint32_t kBeyondCacheWindow = 9000;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class MountedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::SetTickOverride(tick_);
    ASSERT_TRUE(bus_.Start({"vsim32", kPortType, kPort}));
  }
  void TearDown() override { platform::testing::ClearTickOverride(); }

  // Adds a device, formats it and mounts it.
  MountedDevice& Mount(int family, bool readOnly = false) {
    device_ = bus_.AddDevice(family, 1);
    {
      BusSession session(PortChoice{kPort, kPortType});
      const ChosenDevice chosen = ChooseDevice(session, DeviceChoice{std::nullopt, family},
                                               DeviceNeed{"device", [](const FamilyInfo&) { return true; }});
      target_ = MountTarget{PortChoice{kPort, kPortType}, chosen};
    }
    {
      OperationSession format(target_);
      EXPECT_EQ(format.BeginChange(), 0);
      EXPECT_EQ(LkFormat(format.fs().handle(), format.fs().stateBuffer()), VESK_OK);
      EXPECT_EQ(format.Finish(), 0);
    }
    mounted_ = std::make_unique<MountedDevice>(target_, readOnly);
    return *mounted_;
  }

  // A later moment: the library's page cache holds nothing read before.
  void AgeCache() {
    tick_ += kBeyondCacheWindow;
    platform::testing::SetTickOverride(tick_);
  }

  // open(2), write(2), close(2): the close's result.
  int WriteFile(const std::string& path, const std::vector<std::uint8_t>& content, int flags = O_WRONLY | O_TRUNC) {
    std::uint64_t handle = 0;
    int r = mounted_->Open(path, flags, handle);
    if (r == -ENOENT && (flags & O_APPEND) == 0) r = mounted_->Create(path, handle);
    if (r != 0) return r;
    const int written = mounted_->Write(handle, reinterpret_cast<const char*>(content.data()), content.size(), 0);
    if (written < 0) {
      mounted_->Flush(handle);
      mounted_->Release(handle);
      return written;
    }
    const int flushed = mounted_->Flush(handle);
    mounted_->Release(handle);
    return flushed;
  }

  // The content of a file, read in a fresh mount of the same device after the
  // page cache's window (so from the device itself); empty and a test failure when
  // it cannot be read.
  std::vector<std::uint8_t> ReadFresh(const std::string& path, int* error = nullptr) {
    AgeCache();
    MountedDevice fresh(target_, true);
    return ReadWith(fresh, path, error);
  }

  static std::vector<std::uint8_t> ReadWith(MountedDevice& device, const std::string& path, int* error = nullptr) {
    std::uint64_t handle = 0;
    const int r = device.Open(path, O_RDONLY, handle);
    if (error) *error = r;
    if (r != 0) return {};
    std::vector<std::uint8_t> content(8000);
    const int n = device.Read(handle, reinterpret_cast<char*>(content.data()), content.size(), 0);
    device.Release(handle);
    content.resize(static_cast<std::size_t>(std::max(n, 0)));
    return content;
  }

  std::vector<std::string> Names(const std::string& path, int* error = nullptr) {
    std::vector<FolderEntry> entries;
    const int r = mounted_->ReadDirectory(path, entries);
    if (error) *error = r;
    std::vector<std::string> names;
    for (const FolderEntry& e : entries) names.push_back(e.name);
    return names;
  }

  // The entries of a directory as the device lists them, the mount's own too.
  std::vector<std::string> DeviceNames(const std::vector<FsName>& directory = {}) {
    OperationSession session(target_);
    std::vector<ListedEntry> entries;
    EXPECT_EQ(session.Enter(directory), 0);
    EXPECT_EQ(session.List(entries), 0);
    std::vector<std::string> names;
    for (const ListedEntry& e : entries) names.push_back(ShownName(e.name, e.extension).value_or("?"));
    std::sort(names.begin(), names.end());
    return names;
  }

  VsimCounters Counted(const std::function<void()>& operation) {
    bus_.ResetCounters();
    operation();
    return bus_.Counters();
  }

  std::vector<unsigned char> Image(int area) {
    const auto size = reinterpret_cast<VsimMemorySizeFunction>(bus_.DriverEntry("VsimMemorySize"));
    const auto read = reinterpret_cast<VsimReadMemoryFunction>(bus_.DriverEntry("VsimReadMemory"));
    std::vector<unsigned char> image(static_cast<std::size_t>(size(kPort, device_, area)));
    read(kPort, device_, area, 0, image.data(), static_cast<int>(image.size()));
    return image;
  }

  void Restore(int area, std::vector<unsigned char> image) {
    const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus_.DriverEntry("VsimWriteMemory"));
    ASSERT_EQ(write(kPort, device_, area, 0, image.data(), static_cast<int>(image.size())),
              static_cast<int>(image.size()));
  }

  void PokeData(int offset, std::vector<unsigned char> bytes) {
    std::vector<unsigned char> image = Image(VSIM_AREA_DATA);
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    Restore(VSIM_AREA_DATA, image);
  }

  // Gives the packet of a page of the image the CRC it must carry: the CRC-16 seeded
  // with the page number, stored as its one's complement.
  static void SealPacket(std::vector<unsigned char>& image, int page) {
    unsigned char* packet = image.data() + 32 * page;
    const int length = packet[0] + 1;
    const int crc = ~LkCRC(static_cast<short>(length), packet, static_cast<short>(page), VESK_CRC16) & 0xFFFF;
    packet[length] = static_cast<unsigned char>(crc & 0xFF);
    packet[length + 1] = static_cast<unsigned char>(crc >> 8);
  }

  int RunVesk(std::vector<std::string> arguments) {
    CLI::App app{"vesk", "vesk"};
    PrepareCommandLine(app);
    AddFileCommands(app);
    AddDirectoryCommands(app);
    AddSpeedOptionToEveryCommand(app);
    arguments.insert(arguments.begin(), "vesk");
    // At normal speed, the speed the mount's device was chosen at: the costs compared
    // below are those of the same slots.
    for (const char* option : {"--port", "3", "--type", "8", "--speed", "normal"}) arguments.push_back(option);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    const int r = RunCommandLine(app, static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStdout();
    return r;
  }

  std::uint32_t tick_ = kStart;
  testing::SimulatedBus bus_;
  int device_ = 0;
  MountTarget target_;
  std::unique_ptr<MountedDevice> mounted_;
};

constexpr int kNvram = 0x0C;     // 256 pages
constexpr int kSmallNvram = 0x06;  // 16 pages
constexpr int kEprom = 0x0F;     // 256 pages

TEST_F(MountedDeviceTest, WrittenFilesReadBackWithTheirRealSizesAndAttributes) {
  MountedDevice& m = Mount(kNvram);
  const std::vector<std::uint8_t> text = Bytes(std::string(100, 'x') + "end");
  ASSERT_EQ(m.MakeDirectory("/logs"), 0);
  ASSERT_EQ(WriteFile("/logs/note.1", text), 0);
  ASSERT_EQ(WriteFile("/EMPT.0", {}), 0);
  struct stat attributes {};
  ASSERT_EQ(m.GetAttributes("/LOGS/NOTE.1", attributes), 0);
  EXPECT_EQ(attributes.st_size, 103);
  EXPECT_EQ(attributes.st_mode, S_IFREG | 0644);
  ASSERT_EQ(m.GetAttributes("/EMPT.0", attributes), 0);
  EXPECT_EQ(attributes.st_size, 0);
  ASSERT_EQ(m.GetAttributes("/logs", attributes), 0);
  EXPECT_TRUE(S_ISDIR(attributes.st_mode));
  EXPECT_EQ(ReadFresh("/LOGS/NOTE.1"), text);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"LOGS", "EMPT.0"}));
}

TEST_F(MountedDeviceTest, ReadOnlyAttributeIsTheWriteBits) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(WriteFile("/KEEP.1", Bytes("kept")), 0);
  ASSERT_EQ(m.ChangeMode("/KEEP.1", 0444), 0);
  struct stat attributes {};
  ASSERT_EQ(m.GetAttributes("/KEEP.1", attributes), 0);
  EXPECT_EQ(attributes.st_mode & 0777, 0444u);
  std::uint64_t handle = 0;
  EXPECT_EQ(m.Open("/KEEP.1", O_WRONLY, handle), -EACCES);
  EXPECT_EQ(m.Unlink("/KEEP.1"), -EACCES);
  EXPECT_EQ(m.Truncate("/KEEP.1", 0), -EACCES);
  EXPECT_EQ(m.Access("/KEEP.1", W_OK), -EACCES);
  ASSERT_EQ(m.ChangeMode("/KEEP.1", 0644), 0);
  EXPECT_EQ(WriteFile("/KEEP.1", Bytes("changed")), 0);
  EXPECT_EQ(ReadFresh("/KEEP.1"), Bytes("changed"));
}

TEST_F(MountedDeviceTest, DirectoriesAndRenames) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(m.MakeDirectory("/A"), 0);
  ASSERT_EQ(m.MakeDirectory("/B"), 0);
  ASSERT_EQ(WriteFile("/A/ONE.1", Bytes("one")), 0);
  ASSERT_EQ(WriteFile("/A/TWO.2", Bytes("two")), 0);
  EXPECT_EQ(m.RemoveDirectory("/A"), -ENOTEMPTY);
  EXPECT_EQ(m.MakeDirectory("/A"), -EEXIST);
  EXPECT_EQ(m.MakeDirectory("/A.1"), -EINVAL);
  // Within the directory, over an existing file, and across directories.
  ASSERT_EQ(m.Rename("/A/ONE.1", "/A/UNO.1", 0), 0);
  ASSERT_EQ(m.Rename("/A/UNO.1", "/A/TWO.2", 0), 0);
  ASSERT_EQ(m.Rename("/A/TWO.2", "/B/TWO.2", 0), 0);
  EXPECT_EQ(Names("/A"), std::vector<std::string>{});
  EXPECT_EQ(Names("/B"), std::vector<std::string>{"TWO.2"});
  EXPECT_EQ(ReadFresh("/B/TWO.2"), Bytes("one"));
  ASSERT_EQ(WriteFile("/B/X.1", Bytes("x")), 0);
  EXPECT_EQ(m.Rename("/B/X.1", "/B/TWO.2", RENAME_NOREPLACE), -EEXIST);
  EXPECT_EQ(m.Rename("/A", "/C", 0), -EXDEV);  // mv copies directories
  EXPECT_EQ(m.RemoveDirectory("/A"), 0);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"B"});
}

TEST_F(MountedDeviceTest, WhatTheDeviceCannotHoldIsRefusedAndNothingIsCreated) {
  MountedDevice& m = Mount(kNvram);
  std::uint64_t handle = 0;
  struct Refusal {
    const char* path;
    int error;
  };
  for (const Refusal& c : {Refusal{"/TOOLONG.1", -ENAMETOOLONG}, Refusal{"/NOEX", -EINVAL},
                           Refusal{"/A*B.1", -EINVAL}, Refusal{"/A.200", -EINVAL}, Refusal{"/A.01", -EINVAL},
                           // An add file on a rewritable device, a special file of another kind.
                           Refusal{"/LOG.100", -EINVAL}, Refusal{"/SP.101", -EINVAL}, Refusal{"/NO/A.1", -ENOENT}}) {
    EXPECT_EQ(m.Create(c.path, handle), c.error) << c.path;
  }
  EXPECT_EQ(m.MakeDirectory("/LONGER"), -ENAMETOOLONG);
  EXPECT_EQ(m.MakeDirectory("/.git"), -EINVAL);
  EXPECT_EQ(Names("/"), std::vector<std::string>{});
  // Looking for such a name finds nothing; it is not an error of the lookup.
  struct stat attributes {};
  EXPECT_EQ(m.GetAttributes("/.git", attributes), -ENOENT);
  EXPECT_EQ(m.GetAttributes("/TOOLONG.1", attributes), -ENOENT);
}

TEST_F(MountedDeviceTest, ANewFileExistsForTheFolderBeforeItsFirstClose) {
  MountedDevice& m = Mount(kNvram);
  std::uint64_t handle = 0;
  ASSERT_EQ(m.Create("/NEW.1", handle), 0);
  ASSERT_EQ(m.Write(handle, "abc", 3, 0), 3);
  struct stat attributes {};
  ASSERT_EQ(m.GetAttributes("/NEW.1", attributes), 0);
  EXPECT_EQ(attributes.st_size, 3);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"NEW.1"});
  int error = 0;
  ReadFresh("/NEW.1", &error);
  EXPECT_EQ(error, -ENOENT);  // nothing is on the device yet
  ASSERT_EQ(m.Flush(handle), 0);
  ASSERT_EQ(m.Release(handle), 0);
  EXPECT_EQ(ReadFresh("/NEW.1"), Bytes("abc"));
}

TEST_F(MountedDeviceTest, WritingMoreThanFitsFailsAtCloseAndLeavesNoPartialFile) {
  Mount(kSmallNvram);  // 16 pages: the root, then 15 of 28 bytes
  const std::vector<std::uint8_t> fourPages(100, 'q');
  std::vector<std::string> written;
  int last = 0;
  for (int i = 0; i < 6 && last == 0; ++i) {
    const std::string path = "/F" + std::to_string(i) + ".1";
    last = WriteFile(path, fourPages);
    if (last == 0) written.push_back(path.substr(1));
  }
  EXPECT_EQ(last, -ENOSPC);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(Names("/"), written);
  for (const std::string& name : written) EXPECT_EQ(ReadFresh("/" + name), fourPages) << name;
  // More than any device holds is refused at the write itself.
  EXPECT_EQ(WriteFile("/BIG.1", std::vector<std::uint8_t>(kLargestFile + 1, 'b')), -ENOSPC);
  EXPECT_EQ(Names("/"), written);
}

TEST_F(MountedDeviceTest, EpromFilesAreProgrammedAtCloseAndReplaced) {
  MountedDevice& m = Mount(kEprom);
  ASSERT_EQ(m.MakeDirectory("/D"), 0);
  ASSERT_EQ(WriteFile("/D/A.1", Bytes("first version")), 0);
  ASSERT_EQ(WriteFile("/D/A.1", Bytes("second")), 0);
  EXPECT_EQ(ReadFresh("/D/A.1"), Bytes("second"));
  EXPECT_EQ(Names("/D"), std::vector<std::string>{"A.1"});
  ASSERT_EQ(m.Unlink("/D/A.1"), 0);
  EXPECT_EQ(Names("/D"), std::vector<std::string>{});
}

TEST_F(MountedDeviceTest, AddFilesGrowThroughTheAddFileCalls) {
  MountedDevice& m = Mount(kEprom);
  ASSERT_EQ(WriteFile("/LOG.100", Bytes("abc")), 0);
  ASSERT_EQ(WriteFile("/LOG.100", Bytes("def"), O_WRONLY | O_APPEND), 0);
  std::vector<std::uint8_t> content = ReadFresh("/LOG.100");
  ASSERT_GE(content.size(), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.begin() + 6), Bytes("abcdef"));
  // Programming only clears bits: 'a' (0x61) cannot become 'b' (0x62).
  std::uint64_t handle = 0;
  ASSERT_EQ(m.Open("/LOG.100", O_WRONLY, handle), 0);
  ASSERT_EQ(m.Write(handle, "b", 1, 0), 1);
  EXPECT_EQ(m.Flush(handle), -EPERM);
  m.Release(handle);
  content = ReadFresh("/LOG.100");
  ASSERT_GE(content.size(), 1u);
  EXPECT_EQ(content[0], 'a');
}

// How the mount learns of a cut replacement: a new mount checks every directory at
// its start, and the mount that was cut checks the directory before its next
// operation once the device is back.
enum class AfterCut { NewMount, SameMount };

// A power cut at every point of a replacement: after the recovery the file's name
// holds the old content when the close failed and the new one when it succeeded,
// the directory holds nothing else of the replacement, and the neighbour is intact.
TEST_F(MountedDeviceTest, PowerCutDuringAReplacementLeavesTheOldOrTheNewFile) {
  Mount(kNvram);
  const std::vector<std::uint8_t> before = Bytes(std::string(90, 'o'));
  const std::vector<std::uint8_t> after = Bytes(std::string(40, 'n'));
  ASSERT_EQ(WriteFile("/FILE.1", before), 0);
  ASSERT_EQ(WriteFile("/NEXT.2", Bytes("neighbour")), 0);
  const std::vector<unsigned char> image = Image(VSIM_AREA_DATA);
  AgeCache();
  const VsimCounters whole = Counted([&] { ASSERT_EQ(WriteFile("/FILE.1", after), 0); });
  // Slots at either speed count towards the cut.
  const std::uint64_t slots = whole.slots_normal + whole.slots_overdrive;
  ASSERT_GT(slots, 0u);
  AgeCache();
  const VsimCounters check = Counted([&] {
    MountedDevice fresh(target_, false);
    EXPECT_EQ(fresh.Recover(), 0);
  });
  std::cout << "check at the mount's start: " << check.resets_normal + check.resets_overdrive << " resets, "
            << check.slots_normal + check.slots_overdrive << " slots, " << check.bus_time_ns / 1000 << " us\n";
  std::cout << "replacement: " << whole.resets_normal + whole.resets_overdrive << " resets, " << slots << " slots, "
            << whole.bus_time_ns / 1000 << " us\n";
  const auto label = [&](const std::vector<std::uint8_t>& found) {
    return found == before ? "old" : found == after ? "new" : "neither";
  };
  for (const AfterCut mode : {AfterCut::NewMount, AfterCut::SameMount}) {
    const char* modeName = mode == AfterCut::NewMount ? "a new mount" : "the same mount";
    int oldSeen = 0, newSeen = 0;
    const std::uint64_t step = slots / 97 + 1;
    // The last cut comes after the replacement's last slot: it cuts nothing.
    for (std::uint64_t cut = 0; cut < slots + step; cut += step) {
      SCOPED_TRACE(std::string(modeName) + ", cut after " + std::to_string(cut) + " slots");
      Restore(VSIM_AREA_DATA, image);
      AgeCache();
      mounted_ = std::make_unique<MountedDevice>(target_, false);
      bus_.SetFault(VsimFault{VSIM_FAULT_POWER_LOSS, 0, 0, static_cast<std::int32_t>(cut), 0, 0});
      const int written = WriteFile("/FILE.1", after);
      bus_.ClearFaults();
      AgeCache();
      if (mode == AfterCut::NewMount) {
        mounted_ = std::make_unique<MountedDevice>(target_, false);
        ASSERT_EQ(mounted_->Recover(), 0);
      }
      int error = 0;
      std::vector<std::string> shown = Names("/", &error);
      ASSERT_EQ(error, 0);
      std::sort(shown.begin(), shown.end());
      EXPECT_EQ(shown, (std::vector<std::string>{"FILE.1", "NEXT.2"}));
      // The device itself holds nothing else either: no record, no temporary file.
      EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"FILE.1", "NEXT.2"}));
      const std::vector<std::uint8_t> found = ReadWith(*mounted_, "/FILE.1", &error);
      ASSERT_EQ(error, 0);
      // A failed close never shows a change, a successful one always does.
      ASSERT_STREQ(label(found), written == 0 ? "new" : "old");
      EXPECT_EQ(ReadWith(*mounted_, "/NEXT.2"), Bytes("neighbour"));
      (written == 0 ? newSeen : oldSeen)++;
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    std::cout << "power cuts, recovered by " << modeName << ": old " << oldSeen << ", new " << newSeen << '\n';
  }
}

// The states a cut can leave a replacement of FILE.1 in (old content "old", new
// "new"), each with its record: a new mount settles every one to one file.
TEST_F(MountedDeviceTest, EachStateACutLeavesIsSettledToOneFile) {
  struct Case {
    const char* state;
    const char* target;  // what FILE.1 holds: "old", "new" or nothing
    bool fresh;          // ~000.1 holds the new content
    bool kept;           // ~001.1 holds the old content
    const char* settled;
  };
  const Case cases[] = {
      {"the new content not written whole", "old", false, false, "old"},
      {"the new content written beside", "old", true, false, "old"},
      {"the old content renamed aside", nullptr, true, true, "old"},
      {"the new content named", "new", false, true, "new"},
      {"the old content deleted", "new", false, false, "new"},
      {"only the new content left", nullptr, true, false, "new"},
  };
  Mount(kNvram);
  const std::vector<unsigned char> formatted = Image(VSIM_AREA_DATA);
  const EntryName target = MapName("FILE.1").entry, fresh = MapName("~000.1").entry, kept = MapName("~001.1").entry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Restore(VSIM_AREA_DATA, formatted);
    AgeCache();
    {
      OperationSession s(target_);
      ASSERT_EQ(s.Enter({}), 0);
      ASSERT_EQ(WriteNewFile(s, RecordName(), EncodeRecord({target, fresh, kept})), 0);
      if (c.target) ASSERT_EQ(WriteNewFile(s, target, Bytes(c.target)), 0);
      if (c.fresh) ASSERT_EQ(WriteNewFile(s, fresh, Bytes("new")), 0);
      if (c.kept) ASSERT_EQ(WriteNewFile(s, kept, Bytes("old")), 0);
      ASSERT_EQ(s.Finish(), 0);
    }
    AgeCache();
    mounted_ = std::make_unique<MountedDevice>(target_, false);
    ASSERT_EQ(mounted_->Recover(), 0);
    EXPECT_EQ(DeviceNames(), std::vector<std::string>{"FILE.1"});
    EXPECT_EQ(ReadFresh("/FILE.1"), Bytes(c.settled));
  }
}

// A read-only mount changes nothing: it leaves the record out of its listing and
// shows the temporary files; a later mount that may write settles them.
TEST_F(MountedDeviceTest, AReadOnlyMountLeavesACutReplacementToAWritableOne) {
  Mount(kNvram);
  ASSERT_EQ(WriteFile("/FILE.1", Bytes("old")), 0);
  const EntryName target = MapName("FILE.1").entry, fresh = MapName("~000.1").entry, kept = MapName("~001.1").entry;
  {
    OperationSession s(target_);
    ASSERT_EQ(s.Enter({}), 0);
    ASSERT_EQ(WriteNewFile(s, RecordName(), EncodeRecord({target, fresh, kept})), 0);
    ASSERT_EQ(WriteNewFile(s, fresh, Bytes("new")), 0);
    ASSERT_EQ(RenameFile(s, target, kept), 0);
    ASSERT_EQ(s.Finish(), 0);
  }
  AgeCache();
  mounted_ = std::make_unique<MountedDevice>(target_, true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mounted_->Recover(), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("a replacement of FILE.1 was cut short"), std::string::npos) << log;
  std::vector<std::string> shown = Names("/");
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"~000.1", "~001.1"}));
  EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"~000.1", "~001.1", "~~~~.0"}));
  AgeCache();
  mounted_ = std::make_unique<MountedDevice>(target_, false);
  EXPECT_EQ(mounted_->Recover(), 0);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"FILE.1"});
  EXPECT_EQ(ReadFresh("/FILE.1"), Bytes("old"));
}

// What no record explains is a user's: a file of the record's name that is no
// record, and a temporary name without a record, stay, listed, and the second is
// reported. A record in a directory below the root is settled at the mount's start.
TEST_F(MountedDeviceTest, RecoveryDeletesNothingThatNoRecordExplains) {
  Mount(kNvram);
  ASSERT_EQ(WriteFile("/~~~~.0", Bytes("my notes")), 0);
  ASSERT_EQ(WriteFile("/~ABC.1", Bytes("mine too")), 0);
  ASSERT_EQ(mounted_->MakeDirectory("/SUB"), 0);
  ASSERT_EQ(WriteFile("/SUB/FILE.1", Bytes("old")), 0);
  const EntryName target = MapName("FILE.1").entry, fresh = MapName("~000.1").entry, kept = MapName("~001.1").entry;
  {
    OperationSession s(target_);
    ASSERT_EQ(s.Enter({MapName("SUB").entry.name}), 0);
    ASSERT_EQ(WriteNewFile(s, RecordName(), EncodeRecord({target, fresh, kept})), 0);
    ASSERT_EQ(WriteNewFile(s, fresh, Bytes("new")), 0);
    ASSERT_EQ(s.Finish(), 0);
  }
  AgeCache();
  mounted_ = std::make_unique<MountedDevice>(target_, false);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mounted_->Recover(), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("~ABC.1 has a name of the mount's temporary files, but no record explains it"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("~000.1 has a name"), std::string::npos) << log;
  std::vector<std::string> shown = Names("/");
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"SUB", "~ABC.1", "~~~~.0"}));
  EXPECT_EQ(Names("/SUB"), std::vector<std::string>{"FILE.1"});
  EXPECT_EQ(ReadFresh("/SUB/FILE.1"), Bytes("old"));
  // A replacement beside the user's file of the record's name goes on, and keeps it.
  ASSERT_EQ(WriteFile("/~ABC.1", Bytes("changed")), 0);
  EXPECT_EQ(ReadFresh("/~ABC.1"), Bytes("changed"));
  EXPECT_EQ(ReadFresh("/~~~~.0"), Bytes("my notes"));
}

// A device with room for the new content but not for the record as well: the file
// is still replaced, without a record, and the log says so.
TEST_F(MountedDeviceTest, AReplacementWithoutRoomForItsRecordGoesWithoutOne) {
  Mount(kSmallNvram);
  for (const char* path : {"/R1.1", "/R2.1", "/R3.1"}) ASSERT_EQ(WriteFile(path, Bytes(std::string(100, 'r'))), 0);
  ASSERT_EQ(WriteFile("/OPEN.1", {}), 0);
  ::testing::internal::CaptureStderr();
  const int written = WriteFile("/OPEN.1", Bytes("kept open"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(written, 0) << log;
  EXPECT_NE(log.find("no room for the replacement's record"), std::string::npos) << log;
  EXPECT_EQ(ReadFresh("/OPEN.1"), Bytes("kept open"));
  EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"OPEN.1", "R1.1", "R2.1", "R3.1"}));
}

TEST_F(MountedDeviceTest, DamagedStructuresAnswerEioAndTheRestIsServed) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(m.MakeDirectory("/BAD"), 0);
  ASSERT_EQ(WriteFile("/BAD/X.1", Bytes("x")), 0);
  ASSERT_EQ(WriteFile("/LOOP.1", Bytes(std::string(60, 'l'))), 0);  // pages of a three-packet chain
  ASSERT_EQ(WriteFile("/GOOD.1", Bytes("good")), 0);
  ListedEntry bad, loop;
  {
    OperationSession s(target_);
    ASSERT_EQ(s.Enter({}), 0);
    ASSERT_EQ(s.Find(MapName("BAD").entry, bad), 0);
    ASSERT_EQ(s.Find(MapName("LOOP.1").entry, loop), 0);
  }
  // The directory's first packet loses its control entry; the file's second packet
  // points back at its first (a cycle), with a valid CRC.
  PokeData(bad.startPage * 32 + 1, {0x00});
  {
    std::vector<unsigned char> image = Image(VSIM_AREA_DATA);
    unsigned char* second = image.data() + 32 * (loop.startPage + 1);
    ASSERT_EQ(second[0], 29);
    second[29] = static_cast<unsigned char>(loop.startPage);
    SealPacket(image, loop.startPage + 1);
    Restore(VSIM_AREA_DATA, image);
  }
  AgeCache();
  mounted_ = std::make_unique<MountedDevice>(target_, false);
  int error = 0;
  Names("/BAD", &error);
  EXPECT_EQ(error, -EIO);
  struct stat attributes {};
  EXPECT_EQ(mounted_->GetAttributes("/LOOP.1", attributes), -EIO);
  ReadWith(*mounted_, "/LOOP.1", &error);
  EXPECT_EQ(error, -EIO);
  EXPECT_EQ(ReadWith(*mounted_, "/GOOD.1"), Bytes("good"));
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"BAD", "LOOP.1", "GOOD.1"}));
}

// A bitmap that calls a file's first page free: a write into that directory is
// refused (EIO) before it could overwrite the file, and reads go on.
TEST_F(MountedDeviceTest, ABitmapThatLiesStopsWritesNotReads) {
  Mount(kNvram);
  ASSERT_EQ(WriteFile("/GOOD.1", Bytes("good")), 0);
  ListedEntry good;
  {
    OperationSession s(target_);
    ASSERT_EQ(s.Enter({}), 0);
    ASSERT_EQ(s.Find(MapName("GOOD.1").entry, good), 0);
  }
  // The bitmap file's first packet is on page 1: bitmap byte b is packet byte 1 + b.
  std::vector<unsigned char> image = Image(VSIM_AREA_DATA);
  image[32 + 1 + good.startPage / 8] &= static_cast<unsigned char>(~(1u << (good.startPage % 8)));
  SealPacket(image, 1);
  Restore(VSIM_AREA_DATA, image);
  AgeCache();
  mounted_ = std::make_unique<MountedDevice>(target_, false);
  EXPECT_EQ(WriteFile("/NEW.1", Bytes("new")), -EIO);
  EXPECT_EQ(ReadFresh("/GOOD.1"), Bytes("good"));
  EXPECT_EQ(Names("/"), std::vector<std::string>{"GOOD.1"});
}

TEST_F(MountedDeviceTest, ADeviceGoneIsEioUntilItIsBack) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(WriteFile("/A.1", Bytes("a")), 0);
  ASSERT_EQ(WriteFile("/C.1", Bytes("c")), 0);
  std::uint64_t open = 0;
  ASSERT_EQ(m.Open("/A.1", O_WRONLY, open), 0);
  ASSERT_EQ(m.Write(open, "b", 1, 0), 1);
  AgeCache();
  bus_.Attach(device_, false);
  struct stat attributes {};
  EXPECT_EQ(m.GetAttributes("/C.1", attributes), -EIO);
  EXPECT_EQ(WriteFile("/B.1", Bytes("b")), -EIO);
  struct statvfs space {};
  EXPECT_EQ(m.StatFs(space), -EIO);
  EXPECT_FALSE(m.WriteOutOpenFiles());  // the open file cannot be written: said, not hidden
  bus_.Attach(device_, true);
  EXPECT_EQ(m.GetAttributes("/C.1", attributes), 0);
  EXPECT_TRUE(m.WriteOutOpenFiles());
  EXPECT_EQ(ReadFresh("/A.1"), Bytes("b"));
  // Written anew, A.1 comes last in the listing.
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"C.1", "A.1"}));
}

TEST_F(MountedDeviceTest, ReadOnlyMountRefusesEveryChange) {
  MountedDevice& m = Mount(kNvram, true);
  std::uint64_t handle = 0;
  EXPECT_EQ(m.Create("/A.1", handle), -EROFS);
  EXPECT_EQ(m.MakeDirectory("/D"), -EROFS);
  EXPECT_EQ(m.Open("/A.1", O_RDWR, handle), -EROFS);
}

TEST_F(MountedDeviceTest, StatFsCountsLikeVeskDf) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(WriteFile("/A.1", Bytes(std::string(57, 'a'))), 0);  // three pages
  struct statvfs space {};
  ASSERT_EQ(m.StatFs(space), 0);
  EXPECT_EQ(space.f_blocks, 256u);
  EXPECT_EQ(space.f_frsize, 28u);
  // The root, the bitmap file's two pages (256 pages need 32 bitmap bytes) and the
  // file's three pages are in use.
  EXPECT_EQ(space.f_bfree, 256u - 6u);
}

// Bus traffic, counted by the simulator: the mount's `ls -l` (a listing, then the
// attributes of every entry) against `vesk ls`, `cat` against `vesk cat`, and a
// repeated `ls -l` within the page cache's window.
TEST_F(MountedDeviceTest, ListingAndReadingCostWhatTheVeskCommandsCost) {
  MountedDevice& m = Mount(kNvram);
  ASSERT_EQ(m.MakeDirectory("/D"), 0);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(WriteFile("/D/F" + std::to_string(i) + ".1", Bytes(std::string(static_cast<std::size_t>(i), 'c'))), 0);
  }
  const std::string family = "0C";
  AgeCache();
  const VsimCounters veskLs = Counted([&] { ASSERT_EQ(RunVesk({"ls", "/D", "--family", family}), 0); });
  AgeCache();
  const auto listLong = [&] {
    struct stat attributes {};
    ASSERT_EQ(m.GetAttributes("/D", attributes), 0);
    for (const std::string& name : Names("/D")) ASSERT_EQ(m.GetAttributes("/D/" + name, attributes), 0);
  };
  const VsimCounters mountLs = Counted(listLong);
  tick_ += 1000;
  platform::testing::SetTickOverride(tick_);
  const VsimCounters again = Counted(listLong);
  AgeCache();
  const VsimCounters veskCat = Counted([&] { ASSERT_EQ(RunVesk({"cat", "/D/F49.1", "--family", family}), 0); });
  AgeCache();
  const VsimCounters mountCat = Counted([&] {
    struct stat attributes {};
    ASSERT_EQ(m.GetAttributes("/D/F49.1", attributes), 0);
    EXPECT_EQ(ReadWith(m, "/D/F49.1").size(), 49u);
  });

  // vesk finds the device with a search first; the mount knows its ROM number. The
  // mount's cat looks the file up in a listing (for its attribute), which also
  // copies the page bitmap: at most that much more than a lookup by name.
  AgeCache();
  const VsimCounters listing = Counted([&] { Names("/D"); });
  AgeCache();
  const VsimCounters lookup = Counted([&] {
    OperationSession s(target_);
    ASSERT_EQ(s.Enter({MapName("D").entry.name}), 0);
    auto record = FileEntryFor(MapName("F49").entry.name, 1);
    const short h = LkOpenFile(s.fs().handle(), s.fs().stateBuffer(), record.data());
    ASSERT_GE(h, 0);
    LkCloseFile(s.fs().handle(), s.fs().stateBuffer(), h);
  });
  ASSERT_GE(listing.slots_normal, lookup.slots_normal);
  EXPECT_LE(mountLs.slots_normal, veskLs.slots_normal);
  EXPECT_LE(mountLs.resets_normal, veskLs.resets_normal);
  EXPECT_LE(mountCat.slots_normal, veskCat.slots_normal + (listing.slots_normal - lookup.slots_normal));
  EXPECT_EQ(again.resets_normal + again.resets_overdrive, 0u);
  EXPECT_EQ(again.slots_normal + again.slots_overdrive, 0u);
  const auto figures = [](const VsimCounters& c) {
    return std::to_string(c.resets_normal) + " resets, " + std::to_string(c.slots_normal) + " slots, " +
           std::to_string(c.bus_time_ns / 1000) + " us";
  };
  RecordProperty("vesk_ls", figures(veskLs));
  RecordProperty("mount_ls_l", figures(mountLs));
  RecordProperty("mount_ls_l_again", figures(again));
  RecordProperty("vesk_cat", figures(veskCat));
  RecordProperty("mount_cat", figures(mountCat));
  std::cout << "vesk ls: " << figures(veskLs) << "\nmount ls -l: " << figures(mountLs)
            << "\nmount ls -l again: " << figures(again) << "\nvesk cat: " << figures(veskCat)
            << "\nmount cat: " << figures(mountCat) << '\n';
}

}  // namespace
}  // namespace vesk::tool::mount
