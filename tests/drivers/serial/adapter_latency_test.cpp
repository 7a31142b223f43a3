// The adapter's latency timer as the driver finds it in sysfs: lowered to 1 ms
// when it can be and put back at close, left alone (with advice) when it cannot,
// and no failure when the system shows none. A fake sysfs tree stands in for the
// system's; the device is a pseudo terminal, which has no low-latency mode.
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "adapter_latency.h"
#include "device_access.h"
#include "support/fresh_library.h"

namespace {

namespace fs = std::filesystem;

enum class Attribute { Writable, AlreadyLow, Missing, ReadOnly };

struct TimerCase {
  const char* name;
  Attribute attribute;
  int value;           // the attribute's contents, where it has some
  int seen;            // latencyTimerMs after Lower
  const char* note;    // part of the note after Lower
  int afterRestore;    // the attribute's contents after Restore (-1: not a file of ours)
};

class AdapterTimer : public ::testing::TestWithParam<TimerCase> {
 protected:
  void SetUp() override {
    root_ = fs::path(vesk::testing::TestWorkPath("-sys"));
    fs::remove_all(root_);
    device_ = root_ / "dev" / "ttyUSB9";
    fs::create_directories(device_.parent_path());
    std::ofstream(device_) << "";
    attribute_ = root_ / "class" / "tty" / "ttyUSB9" / "device" / "latency_timer";
    fs::create_directories(attribute_.parent_path());
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  int Contents() {
    std::ifstream in(attribute_);
    int value = -1;
    in >> value;
    return value;
  }
  fs::path root_, device_, attribute_;
  int fd_ = -1;
};

TEST_P(AdapterTimer, IsLoweredWhereItCanBeAndPutBack) {
  const TimerCase& c = GetParam();
  int value = c.value;
  switch (c.attribute) {
    case Attribute::Writable:
    case Attribute::AlreadyLow: std::ofstream(attribute_) << c.value << '\n'; break;
    case Attribute::Missing: break;
    case Attribute::ReadOnly:
      // Tests may run as root, for whom file modes do not forbid writing: a
      // process file of the system is read-only to everyone (its first number is
      // the process id).
      fs::create_symlink("/proc/self/stat", attribute_);
      value = static_cast<int>(getpid());
      break;
  }
  vser::AdapterLatency latency;
  latency.Lower(fd_, device_.string(), root_.string());
  EXPECT_EQ(latency.setting().latencyTimerMs, c.attribute == Attribute::ReadOnly ? value : c.seen);
  EXPECT_NE(latency.setting().note.find(c.note), std::string::npos) << latency.setting().note;
  EXPECT_EQ(latency.setting().lowLatency, -1) << "a pseudo terminal has no low-latency mode";
  if (c.attribute == Attribute::Writable) {
    EXPECT_EQ(Contents(), 1) << "the timer must be at 1 ms while the device is open";
  }
  latency.Restore(fd_);
  if (c.afterRestore >= 0) {
    EXPECT_EQ(Contents(), c.afterRestore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, AdapterTimer,
    ::testing::Values(TimerCase{"Writable", Attribute::Writable, 16, 1, "lowered from 16 ms to 1 ms", 16},
                      TimerCase{"AlreadyLow", Attribute::AlreadyLow, 1, 1, "no low-latency mode", 1},
                      TimerCase{"Missing", Attribute::Missing, 0, -1, "shows no latency timer", -1},
                      TimerCase{"ReadOnly", Attribute::ReadOnly, 0, 0, "cannot be changed here", -1}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST(TerminalName, FollowsLinksToTheTerminal) {
  const fs::path dir = fs::path(vesk::testing::TestWorkPath("-links"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "ttyACM3") << "";
  fs::create_symlink(dir / "ttyACM3", dir / "bus-adapter");
  EXPECT_EQ(vser::TerminalName((dir / "bus-adapter").string()), "ttyACM3");
  EXPECT_EQ(vser::TerminalName("/dev/ttyUSB0-not-there"), "ttyUSB0-not-there");
}

// "Permission denied" comes with the fix: the group that owns the device and how
// to join it, or a udev rule for a device no group may use.
TEST(AccessAdvice, NamesTheGroupThatOwnsTheDevice) {
  const fs::path device = fs::path(vesk::testing::TestWorkPath("-tty"));
  std::ofstream(device) << "";
  const group* some = getgrnam("dialout");
  if (some == nullptr) some = getgrnam("users");
  ASSERT_NE(some, nullptr) << "no group to own the device";
  ASSERT_EQ(chown(device.c_str(), static_cast<uid_t>(-1), some->gr_gid), 0);
  const std::string advice = vser::AccessAdvice(device.string());
  EXPECT_NE(advice.find(std::string("group ") + some->gr_name), std::string::npos) << advice;
  EXPECT_NE(advice.find(std::string("usermod -aG ") + some->gr_name), std::string::npos) << advice;

  ASSERT_EQ(chown(device.c_str(), static_cast<uid_t>(-1), 0), 0);
  EXPECT_NE(vser::AccessAdvice(device.string()).find("udev rule"), std::string::npos);
  EXPECT_EQ(vser::AccessAdvice((device.string() + "-missing")), "");
}

}  // namespace
