// The Windows build of the serial line driver under Wine, on COM ports that Wine
// maps to the line emulator's pseudo terminals: COM5 serves the simulator's
// default bus, COM6 never echoes. The emulator runs as a program of its own
// (vser_line_emulator), which starts this one; it builds its bus from the same
// default bus code that this program builds on a port of its own for the expected
// devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "control_entries.h"
#include "dispatch/vesk32.h"
#include "platform/test_seams.h"
#include "support/fresh_library.h"
#include "vser32.h"

namespace {

using Rom = std::array<std::uint8_t, 8>;
using Clock = std::chrono::steady_clock;

constexpr int kBusPort = 0;     // COM5
constexpr int kSilentPort = 3;  // COM6
constexpr int kOtherPort = 2;   // the bad devices
constexpr int kType = 7;
constexpr int kExpectedPort = 15;  // this program's copy of the default bus
constexpr auto kBound = std::chrono::milliseconds(3000);

class ComPortLibrary : public vesk::testing::FreshLibrary {
 protected:
  void BeforeSession() override {
    vesk::platform::testing::WriteStringSetting("SerialPort0", "COM5");
    vesk::platform::testing::WriteStringSetting("SerialPort3", "COM6");
  }
};

class ComPort : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings settings;
    settings.driverPath = vesk::testing::BuiltDriverPath("vser32");
    settings.portType = kType;
    settings.portNumber = kBusPort;
    ASSERT_TRUE(library.StartLibrary(settings));
    ASSERT_EQ(vsim::control::VsimLoadDefaultBus(kExpectedPort), 1);
  }
  void TearDown() override { LkEndSession(s()); }
  using Settings = vesk::testing::FreshLibrary::Settings;

  int s() const { return library.session(); }
  unsigned char* b() { return library.stateBuffer(); }
  std::vector<Rom> ExpectedRoms(int family = -1) {
    std::vector<Rom> roms;
    for (int i = 0; i < vsim::control::VsimDeviceCount(kExpectedPort); ++i) {
      Rom rom{};
      vsim::control::VsimGetDeviceRom(kExpectedPort, i, rom.data());
      if (family < 0 || rom[0] == family) roms.push_back(rom);
    }
    return roms;
  }
  void Select(const Rom& rom) {
    std::vector<short> elements(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
  }
  std::string LastError(int port) {
    char text[512] = {};
    reinterpret_cast<VserLastErrorFunction>(library.DriverEntry("VserLastError"))(port, text, sizeof text);
    return text;
  }

  ComPortLibrary library;
};

TEST_F(ComPort, DefaultBusIsEnumeratedOnceEach) {
  const auto expected = ExpectedRoms();
  ASSERT_GT(expected.size(), 5u);
  std::vector<Rom> found;
  for (short r = LkFirst(s(), b()); r == 1 && found.size() < 100; r = LkNext(s(), b())) {
    Rom rom;
    std::copy_n(library.block().rom(), 8, rom.begin());
    found.push_back(rom);
  }
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(std::set<Rom>(found.begin(), found.end()), std::set<Rom>(expected.begin(), expected.end()));
}

TEST_F(ComPort, PacketIsWrittenAndReadBack) {
  const auto nvram = ExpectedRoms(0x0C);
  ASSERT_FALSE(nvram.empty());
  Select(nvram[0]);
  std::vector<unsigned char> data(29);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(0xA0 ^ (i * 7));
  ASSERT_EQ(LkWritePacket(s(), b(), 5, data.data(), static_cast<short>(data.size())), 29);
  std::vector<unsigned char> read(512, 0);
  ASSERT_EQ(LkReadPacket(s(), b(), 5, read.data(), 508), 29);
  read.resize(29);
  EXPECT_EQ(read, data);
}

TEST_F(ComPort, EpromProgrammingIsRefusedWithTheMissingEntryResult) {
  const auto eprom = ExpectedRoms(0x09);
  ASSERT_FALSE(eprom.empty());
  Select(eprom[0]);
  short group = 8;
  EXPECT_EQ(LkProgramByte(s(), b(), 0x00, 33, 0, &group, 0), VESK_BUS_ENTRY_MISSING);
}

TEST_F(ComPort, LineThatDoesNotEchoFailsInBoundedTime) {
  const int silent = LkExtendedStartSession(kSilentPort, kType, nullptr);
  ASSERT_GE(silent, 0) << LastError(kSilentPort);
  for (int round = 0; round < 2; ++round) {
    const auto start = Clock::now();
    EXPECT_EQ(LkTouchReset(silent), VESK_BUS_PORT_FAULT);
    EXPECT_LT(Clock::now() - start, kBound);
    unsigned char block[16] = {};
    EXPECT_EQ(LkBlockStream(silent, block, sizeof block), VESK_BUS_PORT_FAULT);
    EXPECT_NE(LastError(kSilentPort).find("did not echo"), std::string::npos) << LastError(kSilentPort);
  }
  EXPECT_EQ(LkEndSession(silent), 1);
}

TEST_F(ComPort, BadDevicesFailTheStartWithTheReason) {
  struct Case {
    const char* device;  // null: no value
    const char* error;
  };
  const Case cases[] = {
      {nullptr, "set the string value SerialPort2"},
      {"COM9", "cannot open COM9"},
      {"C:\\windows\\win.ini", "is not a serial device"},
      // A COM port held by another program is refused by Windows itself (the
      // driver reports "is in use by another program"); Wine does not refuse a
      // second open of a COM port, so that case is tested on POSIX only.
  };
  for (const Case& c : cases) {
    if (c.device != nullptr) vesk::platform::testing::WriteStringSetting("SerialPort2", c.device);
    else vesk::platform::testing::DeleteSetting("SerialPort2");
    const auto start = Clock::now();
    EXPECT_EQ(LkExtendedStartSession(kOtherPort, kType, nullptr), VESK_BUS_PORT_FAULT) << c.device;
    EXPECT_LT(Clock::now() - start, kBound);
    EXPECT_NE(LastError(kOtherPort).find(c.error), std::string::npos) << LastError(kOtherPort);
  }
}

TEST_F(ComPort, SessionEndRestoresTheComPortsSettings) {
  ASSERT_EQ(LkEndSession(s()), 1);
  auto open = [] {
    return CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE port = open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 4800;
  dcb.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(port, &dcb));
  CloseHandle(port);

  const int session = LkExtendedStartSession(kBusPort, kType, nullptr);
  ASSERT_GE(session, 0) << LastError(kBusPort);
  EXPECT_EQ(LkTouchReset(session), 1);
  EXPECT_EQ(LkEndSession(session), 1);

  port = open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB after{};
  after.DCBlength = sizeof after;
  ASSERT_TRUE(GetCommState(port, &after));
  EXPECT_EQ(after.BaudRate, 4800u);
  EXPECT_EQ(after.StopBits, TWOSTOPBITS);
  CloseHandle(port);
}

// vesk as a user runs it, the driver configured as port type 7.
TEST_F(ComPort, VeskDevicesListsTheDefaultBus) {
  ASSERT_EQ(LkEndSession(s()), 1);  // the port is the tool's now
  const std::string command = std::string("\"") + VESK_TEST_BIN_DIR + "/vesk.exe\" devices --port 0 --type 7 2>&1";
  FILE* pipe = _popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(_pclose(pipe), 0) << output;
  for (const Rom& rom : ExpectedRoms()) {
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
    EXPECT_NE(output.find(text), std::string::npos) << text << " missing in\n" << output;
  }
}

}  // namespace
