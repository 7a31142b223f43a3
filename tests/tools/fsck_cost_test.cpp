// What vesk fsck costs on the bus, counted by the simulator: a full 256-page device
// with a tree on it is read whole with one reset, one selection and one read
// command, every page once, and the check finds it clean; a leak made in the image
// is found without reading anything more.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bus_session.h"
#include "device_choice.h"
#include "fs_check.h"
#include "fs_device.h"
#include "fs_image_reader.h"
#include "support/simulated_bus.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr int kPort = 4;
constexpr int kPortType = 8;
constexpr std::uint64_t kSelectionBytes = 9;  // 0x55 and the 8 ROM bytes
constexpr std::uint64_t kReadCommandBytes = 3;  // 0xF0 and the two address bytes

class FsckCost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start({"vsim32", kPortType, kPort})); }

  // A file system with directories and files of several packets, made by the library.
  void MakeTree(BusSession& session) {
    unsigned char* state = session.stateBuffer();
    ASSERT_EQ(LkFormat(session.handle(), state), 1);
    for (const char* name : {"LOGS", "OLD "}) {
      char directory[4];
      std::copy(name, name + 4, directory);
      ASSERT_EQ(LkDirectoryMR(session.handle(), state, VESK_DIRECTORY_MAKE, directory), 1);
    }
    for (int i = 0; i < 12; ++i) {
      std::array<unsigned char, VESK_FILE_ENTRY_SIZE> entry{};
      const std::string name = "F" + std::to_string(10 + i) + " ";
      std::copy(name.begin(), name.begin() + 4, entry.begin());
      entry[4] = 1;
      short allowance = 0;
      const short handle = LkCreateFile(session.handle(), state, &allowance, entry.data());
      ASSERT_GE(handle, 0);
      std::vector<unsigned char> data(static_cast<std::size_t>(20 * i + 5), static_cast<unsigned char>(i));
      ASSERT_EQ(LkWriteFile(session.handle(), state, handle, data.data(), static_cast<short>(data.size())),
                static_cast<short>(data.size()));
    }
  }

  testing::SimulatedBus bus;
};

TEST_F(FsckCost, FullDeviceIsReadOnceAndFoundClean) {
  bus.AddDevice(0x0C, 1);  // NVRAM, 256 pages
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen =
      ChooseDevice(session, DeviceChoice{std::nullopt, 0x0C}, DeviceNeed{"device", [](const FamilyInfo&) { return true; }});
  MakeTree(session);
  FsDevice fs(session, chosen);
  bus.ResetCounters();
  FsImage image = ReadFsImage(fs, false);
  const VsimCounters counters = bus.Counters();
  EXPECT_EQ(counters.resets_normal, 1u);
  EXPECT_EQ(counters.slots_normal, 8 * (kSelectionBytes + kReadCommandBytes + 256 * 32));
  RecordProperty("bus_time_ns", std::to_string(counters.bus_time_ns));
  const CheckReport clean = CheckFileSystem(image);
  EXPECT_TRUE(clean.Clean()) << (clean.findings.empty() ? "" : clean.findings.front().what);
  EXPECT_EQ(clean.files, 12);
  EXPECT_EQ(clean.directories, 3);

  // The first bitmap byte in the bitmap file's packet (page 1): page 200 marked in
  // use as well, with its CRC made right again, is a leak and nothing else.
  std::array<unsigned char, 32> page{};
  std::copy(image.data.begin() + 32, image.data.begin() + 64, page.begin());
  page[1 + 25] |= 0x01;  // bitmap byte 25: pages 200 to 207
  const int crc = LkCRC(static_cast<short>(page[0] + 1), page.data(), 1, VESK_CRC16);
  page[1 + page[0]] = static_cast<unsigned char>(~crc & 0xFF);
  page[2 + page[0]] = static_cast<unsigned char>((~crc >> 8) & 0xFF);
  std::copy(page.begin(), page.end(), image.data.begin() + 32);
  const CheckReport leaking = CheckFileSystem(image);
  ASSERT_EQ(leaking.findings.size(), 1u);
  EXPECT_EQ(leaking.findings.front().kind, FindingKind::Leak);
  EXPECT_EQ(leaking.findings.front().page, 200);
  EXPECT_TRUE(leaking.findings.front().repairable);
}

}  // namespace
}  // namespace vesk::tool
