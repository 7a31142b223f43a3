// The speed vesk selects a device at, counted by the simulator: --speed auto uses
// overdrive where the family and the driver allow it and falls back to normal speed
// for a device that fails its overdrive selection; --speed overdrive refuses what
// cannot be done at overdrive; --speed normal keeps every slot at normal speed. The
// commands' bus time at both speeds is printed (benchmarks/README.md quotes it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bus_session.h"
#include "command_line.h"
#include "commands.h"
#include "device_choice.h"
#include "device_speed.h"
#include "fs_device.h"
#include "memory_reader.h"
#include "platform/test_seams.h"
#include "support/simulated_bus.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 6;
constexpr int kPortType = 8;
constexpr int kNvram = 0x0C;             // 256 pages, overdrive-capable
constexpr int kNormalOnlyNvram = 0x04;   // 16 pages, never selected at overdrive
constexpr int kEprom = 0x0F;             // 256 pages, overdrive-capable
// LkAccess's overdrive attempt after a reset: 0x69 in 8 normal-speed slots, then the
// 64 slots of the ROM number at overdrive speed. Flipping slot 8 + 20 changes bit 20
// of the ROM number that the device hears, so it drops out of the selection.
constexpr int kSlotInOverdriveRom = 8 + 20;
// Longer than any page cache entry lives (milliseconds).
constexpr std::uint32_t kBeyondCacheWindow = 60000;

class SpeedFixture {
 protected:
  bool StartBus() { return bus.Start({"vsim32", kPortType, kPort}); }

  // A device with a pattern in its memory, found and made current at normal speed.
  ChosenDevice Choose(BusSession& session, int family) {
    return ChooseDevice(session, DeviceChoice{std::nullopt, family, SpeedChoice::Normal},
                        DeviceNeed{"device", [](const FamilyInfo&) { return true; }});
  }

  std::vector<unsigned char> WritePattern(int device) {
    const auto size = reinterpret_cast<VsimMemorySizeFunction>(bus.DriverEntry("VsimMemorySize"));
    std::vector<unsigned char> pattern(static_cast<std::size_t>(size(kPort, device, VSIM_AREA_DATA)));
    std::iota(pattern.begin(), pattern.end(), 3);
    const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus.DriverEntry("VsimWriteMemory"));
    EXPECT_EQ(write(kPort, device, VSIM_AREA_DATA, 0, pattern.data(), static_cast<int>(pattern.size())),
              static_cast<int>(pattern.size()));
    return pattern;
  }

  testing::SimulatedBus bus;
};

struct SettleCase {
  const char* name;
  int family;
  SpeedChoice choice;
  BusSpeed expected;
};

class SettleSpeedCases : public ::testing::TestWithParam<SettleCase>, protected SpeedFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartBus()); }
};

// The speed that SettleSpeed reports is the one the device is at on the bus, and a
// whole dump afterwards runs at it and reads the device's bytes.
TEST_P(SettleSpeedCases, DeviceIsSelectedAndReadAtTheSpeedReported) {
  const SettleCase c = GetParam();
  const int device = bus.AddDevice(c.family, 1);
  const std::vector<unsigned char> pattern = WritePattern(device);
  BusSession session(PortChoice{kPort, kPortType});
  ChosenDevice chosen = Choose(session, c.family);
  bus.ResetCounters();
  chosen.speed = SettleSpeed(session, chosen, c.choice);
  EXPECT_EQ(chosen.speed, c.expected);
  EXPECT_EQ(bus.DeviceSpeed(device), c.expected == BusSpeed::Overdrive ? 1 : 0);

  bus.ResetCounters();
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, {0, chosen.family.pageCount}, false);
  const VsimCounters read = bus.Counters();
  EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(pattern.begin(), pattern.end()));
  if (c.expected == BusSpeed::Overdrive) {
    EXPECT_EQ(read.slots_normal, 0u);
    EXPECT_GT(read.slots_overdrive, 8u * pattern.size());
  } else {
    EXPECT_EQ(read.slots_overdrive, 0u);
    EXPECT_GT(read.slots_normal, 8u * pattern.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SettleSpeedCases,
    ::testing::Values(SettleCase{"auto_capable", kNvram, SpeedChoice::Auto, BusSpeed::Overdrive},
                      SettleCase{"overdrive_capable", kNvram, SpeedChoice::Overdrive, BusSpeed::Overdrive},
                      SettleCase{"normal_capable", kNvram, SpeedChoice::Normal, BusSpeed::Normal},
                      SettleCase{"auto_eprom", kEprom, SpeedChoice::Auto, BusSpeed::Overdrive},
                      SettleCase{"auto_normal_only_family", kNormalOnlyNvram, SpeedChoice::Auto, BusSpeed::Normal},
                      SettleCase{"normal_normal_only_family", kNormalOnlyNvram, SpeedChoice::Normal,
                                 BusSpeed::Normal}),
    [](const auto& info) { return std::string(info.param.name); });

class SpeedRefusals : public ::testing::Test, protected SpeedFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartBus()); }

  // Makes the device's next overdrive selection fail: a flipped slot in the ROM
  // number it hears at overdrive speed.
  void SpoilTheOverdriveSelection() {
    VsimFault fault{};
    fault.kind = VSIM_FAULT_FLIP_SLOT;
    fault.value = kSlotInOverdriveRom;
    bus.SetFault(fault);
  }

  static std::string FailureOf(BusSession& session, const ChosenDevice& device, SpeedChoice choice) {
    try {
      SettleSpeed(session, device, choice);
    } catch (const ToolFailure& failure) {
      return failure.what();
    }
    return "";
  }
};

TEST_F(SpeedRefusals, NormalOnlyFamilyAtOverdriveIsRefusedWithoutTryingIt) {
  bus.AddDevice(kNormalOnlyNvram, 1);
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, kNormalOnlyNvram);
  bus.ResetCounters();
  const std::string failure = FailureOf(session, chosen, SpeedChoice::Overdrive);
  EXPECT_NE(failure.find("cannot be used at overdrive speed: devices of family 04 are selected at normal speed only"),
            std::string::npos)
      << failure;
  const VsimCounters counters = bus.Counters();
  EXPECT_EQ(counters.resets_normal + counters.resets_overdrive, 0u);
}

// The device answers the search but not its overdrive selection: under auto it is
// selected at normal speed (the library remembers it) and read whole and right at
// normal speed; under overdrive that is an error.
TEST_F(SpeedRefusals, DeviceFailingAtOverdriveFallsBackUnderAuto) {
  const int device = bus.AddDevice(kNvram, 1);
  const std::vector<unsigned char> pattern = WritePattern(device);
  BusSession session(PortChoice{kPort, kPortType});
  ChosenDevice chosen = Choose(session, kNvram);
  SpoilTheOverdriveSelection();
  bus.ResetCounters();
  chosen.speed = SettleSpeed(session, chosen, SpeedChoice::Auto);
  const VsimCounters settle = bus.Counters();
  EXPECT_EQ(chosen.speed, BusSpeed::Normal);
  EXPECT_GT(settle.slots_overdrive, 0u) << "the overdrive selection was not even tried";
  EXPECT_EQ(bus.DeviceSpeed(device), 0);
  bus.ClearFaults();

  bus.ResetCounters();
  const MemoryImage image = ReadMemory(session, chosen, MemoryArea::Data, {0, chosen.family.pageCount}, false);
  EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(pattern.begin(), pattern.end()));
  EXPECT_EQ(bus.Counters().slots_overdrive, 0u);
}

TEST_F(SpeedRefusals, DeviceFailingAtOverdriveIsAnErrorUnderOverdrive) {
  bus.AddDevice(kNvram, 1);
  BusSession session(PortChoice{kPort, kPortType});
  const ChosenDevice chosen = Choose(session, kNvram);
  SpoilTheOverdriveSelection();
  const std::string failure = FailureOf(session, chosen, SpeedChoice::Overdrive);
  EXPECT_NE(failure.find("did not answer the selection at overdrive speed"), std::string::npos) << failure;
}

// vesk mount starts a session per operation for the device it chose once: a device
// chosen at overdrive is made current again without any bus traffic of the tool's
// own (an operation the page cache serves costs nothing), and the library's next
// access selects it at overdrive; one chosen at normal speed stays there.
TEST_F(SpeedRefusals, LaterSessionResumesTheChosenSpeedWithoutTraffic) {
  for (const BusSpeed chosenAt : {BusSpeed::Overdrive, BusSpeed::Normal}) {
    const int device = bus.AddDevice(kEprom, chosenAt == BusSpeed::Overdrive ? 1 : 2);
    ChosenDevice chosen;
    {
      BusSession first(PortChoice{kPort, kPortType});
      chosen = Choose(first, kEprom);
    }
    chosen.speed = chosenAt;
    bus.ResetCounters();
    FsDevice later(PortChoice{kPort, kPortType}, chosen);
    const VsimCounters opened = bus.Counters();
    EXPECT_EQ(opened.resets_normal + opened.resets_overdrive, 0u);
    EXPECT_EQ(opened.slots_normal + opened.slots_overdrive, 0u);
    EXPECT_EQ(later.device().speed, chosenAt);

    std::array<unsigned char, 41> page{};
    ASSERT_GT(LkExtendedReadPage(later.handle(), later.stateBuffer(), 0, page.data(), VESK_PAGE_DATA), 0);
    const VsimCounters read = bus.Counters();
    EXPECT_EQ(bus.DeviceSpeed(device), chosenAt == BusSpeed::Overdrive ? 1 : 0);
    if (chosenAt == BusSpeed::Overdrive) {
      EXPECT_GT(read.slots_overdrive, read.slots_normal);
    } else {
      EXPECT_EQ(read.slots_overdrive, 0u);
    }
    bus.Attach(device, false);
  }
}

// What the tool's commands cost at both speeds, each run on a fresh bus of one
// device: the same result, less bus time at overdrive, and the speed in --json.
struct CommandCost {
  const char* name;
  int family;
  std::vector<std::vector<std::string>> before;  // commands run first, not counted
  std::vector<std::string> command;
};

struct VeskRun {
  int exitCode = -1;
  std::string out;
  VsimCounters counters{};
};

class CommandSpeeds : public ::testing::TestWithParam<CommandCost>, protected SpeedFixture {
 protected:
  void SetUp() override {
    local = fs::path(::testing::TempDir()) / ("speed_test_" + std::string(GetParam().name));
    fs::create_directories(local);
    std::ofstream out(local / "two-kilobytes.bin", std::ios::binary);
    for (int i = 0; i < 2048; ++i) out.put(static_cast<char>(i * 7 % 251));
  }
  void TearDown() override {
    platform::testing::ClearTickOverride();
    fs::remove_all(local);
  }

  VeskRun Vesk(std::vector<std::string> arguments, const std::string& speed) {
    CLI::App app{"vesk", "vesk"};
    PrepareCommandLine(app);
    AddDumpCommand(app);
    AddFileCommands(app);
    AddDirectoryCommands(app);
    AddSpeedOptionToEveryCommand(app);
    for (std::string& a : arguments) {
      if (a == "@LOCAL@") a = (local / "two-kilobytes.bin").string();
    }
    arguments.insert(arguments.begin(), "vesk");
    for (const std::string& option : {std::string("--port"), std::to_string(kPort), std::string("--type"),
                                      std::to_string(kPortType), std::string("--family"), FamilyText(),
                                      std::string("--speed"), speed}) {
      arguments.push_back(option);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    bus.ResetCounters();
    ::testing::internal::CaptureStdout();
    VeskRun run;
    run.exitCode = RunCommandLine(app, static_cast<int>(argv.size()), argv.data());
    run.out = ::testing::internal::GetCapturedStdout();
    run.counters = bus.Counters();
    return run;
  }

  std::string FamilyText() const {
    static const char* digits = "0123456789ABCDEF";
    return {digits[GetParam().family >> 4], digits[GetParam().family & 15]};
  }

  // The command at `speed` on a fresh device, the only one on the bus (the one
  // before is taken off), after its preparation.
  VeskRun Measure(const std::string& speed) {
    if (device >= 0) bus.Attach(device, false);
    device = bus.AddDevice(GetParam().family, static_cast<std::uint64_t>(device + 2));
    for (const std::vector<std::string>& before : GetParam().before) {
      const VeskRun prepared = Vesk(before, speed);
      EXPECT_EQ(prepared.exitCode, 0) << prepared.out;
    }
    // The command meets the device as a run of its own does: with the preparation's
    // pages aged out of the page cache.
    tick += kBeyondCacheWindow;
    platform::testing::SetTickOverride(tick);
    return Vesk(GetParam().command, speed);
  }

  fs::path local;
  int device = -1;
  std::uint32_t tick = 1000000;
};

void Print(const char* name, const char* speed, const VsimCounters& c) {
  std::cout << name << " at " << speed << ": resets " << c.resets_normal << " + " << c.resets_overdrive
            << " overdrive, slots " << c.slots_normal << " + " << c.slots_overdrive << " overdrive, pulses "
            << c.program_pulses << ", bus time " << static_cast<double>(c.bus_time_ns) * 1e-6 << " ms\n";
}

TEST_P(CommandSpeeds, OverdriveGivesTheSameResultInLessBusTime) {
  const CommandCost c = GetParam();
  ASSERT_TRUE(StartBus());
  const VeskRun normal = Measure("normal");
  const VeskRun overdrive = Measure("auto");
  ASSERT_EQ(normal.exitCode, 0) << normal.out;
  ASSERT_EQ(overdrive.exitCode, 0) << overdrive.out;
  Print(c.name, "normal speed", normal.counters);
  Print(c.name, "overdrive (auto)", overdrive.counters);
  RecordProperty("normal_bus_time_ns", std::to_string(normal.counters.bus_time_ns));
  RecordProperty("overdrive_bus_time_ns", std::to_string(overdrive.counters.bus_time_ns));

  EXPECT_EQ(normal.counters.slots_overdrive, 0u);
  EXPECT_EQ(normal.counters.resets_overdrive, 0u);
  // Only the search and the overdrive match's command byte stay at normal speed:
  // less than a tenth of the slots.
  EXPECT_GT(overdrive.counters.slots_overdrive, 10 * overdrive.counters.slots_normal);
  EXPECT_LT(overdrive.counters.bus_time_ns, normal.counters.bus_time_ns);
  EXPECT_EQ(overdrive.counters.program_pulses, normal.counters.program_pulses);

  const nlohmann::json normalDocument = nlohmann::json::parse(normal.out);
  const nlohmann::json overdriveDocument = nlohmann::json::parse(overdrive.out);
  EXPECT_EQ(normalDocument.at("speed"), "normal");
  EXPECT_EQ(overdriveDocument.at("speed"), "overdrive");
  // Besides the speed, the documents differ only in the ROM number (a fresh device
  // each time).
  nlohmann::json normalRest = normalDocument;
  nlohmann::json overdriveRest = overdriveDocument;
  for (const char* key : {"speed", "rom"}) {
    normalRest.erase(key);
    overdriveRest.erase(key);
  }
  EXPECT_TRUE(normalRest == overdriveRest) << "the results differ between the speeds";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSpeeds,
    ::testing::Values(
        CommandCost{"dump_8k", kNvram, {}, {"dump", "--json"}},
        CommandCost{"put_2k", kNvram, {{"format"}}, {"put", "@LOCAL@", "/F.1", "--json"}},
        CommandCost{"cat_2k", kNvram, {{"format"}, {"put", "@LOCAL@", "/F.1"}}, {"cat", "/F.1", "--json"}},
        CommandCost{"eprom_put_2k_job", kEprom, {{"format"}}, {"put", "@LOCAL@", "/F.1", "--json"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::tool
