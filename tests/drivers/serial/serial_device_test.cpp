// The driver against the devices a user may name and the lines a user may have:
// every bad one a clear error within a bounded time, never a hang, and the device's
// own settings back after the session.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "control_entries.h"
#include "direct_driver.h"
#include "dispatch/vesk32.h"
#include "emulator/line_answerer.h"
#include "emulator/pty_line.h"
#include "support/fresh_library.h"

namespace {

using vser::emulator::LineAnswerer;
using vser::emulator::PtyLine;
using vser::testing::DirectDriver;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 4;
// What any failure of this driver may cost: the echo margin, the line's settling
// time and scheduling slack.
constexpr auto kBound = std::chrono::milliseconds(3000);

class SerialDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver);
    ASSERT_EQ(vsim::control::VsimClearBus(kPort), 1);
    ASSERT_GE(vsim::control::VsimAddDevice(kPort, 0x10, 0x123456), 0);
  }
  // A line served by the emulator, named as the port's device.
  void OpenLine() {
    std::string error;
    line = PtyLine::Open(answerer, error);
    ASSERT_TRUE(line) << error;
    driver.SetSetting("SerialPort" + std::to_string(kPort), line->devicePath());
  }
  std::string Work(const std::string& suffix) { return vesk::testing::TestWorkPath(suffix); }

  DirectDriver driver;
  LineAnswerer answerer{kPort};
  std::unique_ptr<PtyLine> line;
};

// ---- devices that are not a serial line --------------------------------------------

struct BadDevice {
  const char* name;
  // Makes the device and returns the value for SerialPort4 ("" leaves it unset).
  std::function<std::string(const std::string& work)> make;
  const char* error;  // a part of VserLastError's text
};

class BadDevices : public SerialDevice, public ::testing::WithParamInterface<BadDevice> {};

TEST_P(BadDevices, SessionStartFailsAtOnceWithTheReason) {
  const std::string device = GetParam().make(Work(""));
  if (!device.empty()) driver.SetSetting("SerialPort4", device);
  // Another program holds the line for the whole test: a child process that locks
  // it, says so through a pipe and lets go when the pipe closes.
  pid_t holder = -1;
  int toHolder[2] = {-1, -1};
  if (std::string(GetParam().name) == "held") {
    int fromHolder[2];
    ASSERT_EQ(pipe(fromHolder), 0);
    ASSERT_EQ(pipe(toHolder), 0);
    holder = fork();
    if (holder == 0) {
      close(toHolder[1]);  // so that the parent's close ends the read below
      close(fromHolder[0]);
      const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!write(fromHolder[1], &held, 1);
      char end;
      (void)!read(toHolder[0], &end, 1);
      _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(fromHolder[1]);
    close(toHolder[0]);
    char held = 0;
    ASSERT_EQ(read(fromHolder[0], &held, 1), 1);
    close(fromHolder[0]);
    ASSERT_EQ(held, 'y');
  }
  const auto start = Clock::now();
  EXPECT_EQ(driver.StartSession(kPort), VESK_BUS_PORT_FAULT);
  EXPECT_LT(Clock::now() - start, kBound);
  EXPECT_NE(driver.LastError(kPort).find(GetParam().error), std::string::npos) << driver.LastError(kPort);
  if (holder > 0) {
    close(toHolder[1]);
    waitpid(holder, nullptr, 0);
  }
}

std::string MakeFile(const std::string& work) {
  const std::string path = work + "file";
  std::ofstream(path) << "not a line";
  return path;
}
std::string MakeFifo(const std::string& work) {
  const std::string path = work + "fifo";
  std::filesystem::remove(path);
  mkfifo(path.c_str(), 0600);
  return path;
}
std::string MakeDirectory(const std::string& work) {
  const std::string path = work + "folder";
  std::filesystem::create_directories(path);
  return path;
}
// A pseudo terminal nobody serves; the line emulator is not needed to hold it.
std::string HeldTerminal(const std::string&) {
  static LineAnswerer answerer{kPort};
  static std::unique_ptr<PtyLine> line;
  std::string error;
  if (!line) line = PtyLine::Open(answerer, error);
  return line ? line->devicePath() : "";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDevices,
    ::testing::Values(BadDevice{"unset", [](const std::string&) { return std::string(); }, "set the string value SerialPort4"},
                      BadDevice{"unplugged", [](const std::string&) { return std::string("/dev/ttyUSB-unplugged"); },
                                "cannot open /dev/ttyUSB-unplugged"},
                      BadDevice{"file", MakeFile, "is a file, not a serial device"},
                      BadDevice{"fifo", MakeFifo, "is a FIFO, not a serial device"},
                      BadDevice{"directory", MakeDirectory, "Is a directory"},
                      BadDevice{"nullDevice", [](const std::string&) { return std::string("/dev/null"); },
                                "is not a terminal"},
                      BadDevice{"held", HeldTerminal, "is in use by another program"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a line that goes away ------------------------------------------------------------
// (Lines that answer wrongly: serial_line_test.cpp, on every platform.)

TEST_F(SerialDevice, LineHungUpMidSessionFailsAndTheSessionStillEnds) {
  OpenLine();
  const int session = driver.StartSession(kPort);
  ASSERT_GE(session, 0) << driver.LastError(kPort);
  ASSERT_EQ(driver.TouchReset(session), 1);
  line->HangUp();
  const auto start = Clock::now();
  EXPECT_LT(driver.TouchReset(session), 0);
  EXPECT_LT(Clock::now() - start, kBound);
  EXPECT_FALSE(driver.LastError(kPort).empty());
  EXPECT_EQ(driver.EndSession(session), 1);
}

// ---- the device given back as it was found -----------------------------------------

TEST_F(SerialDevice, SessionEndRestoresTheDevicesOwnSettings) {
  OpenLine();
  // Settings a terminal program might have left: 4800 Bd, two stop bits, canonical
  // input. (A pseudo terminal keeps 8 bits without parity whatever it is told.)
  {
    const int fd = open(line->devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    t.c_cflag |= CSTOPB;
    t.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
  }
  const int session = driver.StartSession(kPort);
  ASSERT_GE(session, 0) << driver.LastError(kPort);
  EXPECT_EQ(driver.TouchReset(session), 1);
  EXPECT_EQ(driver.TouchByte(session, 0xCC), 0xCC);
  EXPECT_TRUE(answerer.Violations().empty());
  EXPECT_EQ(driver.EndSession(session), 1);

  const int fd = open(line->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  // And the device is free again for the next program.
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

// ---- speed and level ------------------------------------------------------------------

TEST_F(SerialDevice, SpeedStaysNormalAndLevelNeedsAPullupLine) {
  OpenLine();
  const int session = driver.StartSession(kPort);
  ASSERT_GE(session, 0) << driver.LastError(kPort);
  struct Call {
    short operation, speed, result;
  };
  // Overdrive is refused and the speed read afterwards is still normal.
  for (const Call& c : {Call{0, 1, 0}, Call{1, 0, 0}, Call{0, 0, 1}, Call{1, 0, 0}, Call{0, 7, 0}}) {
    EXPECT_EQ(driver.VantorCom(session, c.operation, c.speed), c.result) << c.operation << "," << c.speed;
  }
  // No SerialPullup4: the strong pull-up cannot be had, the normal level can.
  EXPECT_EQ(driver.VantorLevel(session, 0, 1, 0), 0);
  EXPECT_NE(driver.LastError(kPort).find("SerialPullup4"), std::string::npos) << driver.LastError(kPort);
  EXPECT_EQ(driver.VantorLevel(session, 1, 0, 0), 0);
  EXPECT_EQ(driver.VantorLevel(session, 0, 0, 0), 1);
  EXPECT_EQ(driver.EndSession(session), 1);
}

TEST_F(SerialDevice, PullupOnALineWithoutControlLinesIsAnError) {
  OpenLine();
  driver.SetSetting("SerialPullup4", "RTS");
  const int session = driver.StartSession(kPort);
  ASSERT_GE(session, 0) << driver.LastError(kPort);
  // A pseudo terminal has no modem control lines: the switch fails, visibly.
  EXPECT_EQ(driver.VantorLevel(session, 0, 1, 0), VESK_BUS_PORT_FAULT);
  EXPECT_NE(driver.LastError(kPort).find("pull-up control line"), std::string::npos) << driver.LastError(kPort);
  EXPECT_EQ(driver.VantorLevel(session, 1, 0, 0), 0);
  EXPECT_EQ(driver.EndSession(session), 1);
}

TEST_F(SerialDevice, UnknownPullupValueFailsTheStart) {
  OpenLine();
  driver.SetSetting("SerialPullup4", "CTS");
  EXPECT_EQ(driver.StartSession(kPort), VESK_BUS_PORT_FAULT);
  EXPECT_NE(driver.LastError(kPort).find("use RTS, DTR or none"), std::string::npos) << driver.LastError(kPort);
}

TEST_F(SerialDevice, PortNumbersOutsideTheTableAreRefused) {
  for (int port : {-1, 16, 200}) EXPECT_EQ(driver.StartSession(port), VESK_BUS_PORT_FAULT) << port;
  EXPECT_EQ(driver.StartSession(kPort, 16), VESK_BUS_PORT_FAULT);
}

}  // namespace
