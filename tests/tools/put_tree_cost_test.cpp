// What vesk put -r costs on the bus, counted by the simulator: a tree of 3 levels and
// 20 files copied with one put -r takes no more bus time than the same tree copied
// with mkdir and 20 single puts, each a run of its own on a freshly formatted device
// of the same kind; on EPROM put -r programs one job. Both ways leave the same tree.
// The EPROM is one of 256 pages: each single put's job relocates the directory page
// it changes, and 23 jobs of that do not fit in the 64 pages of the smaller kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "support/simulated_bus.h"

namespace vesk::tool {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 5;
constexpr int kPortType = 8;

struct TreeFile {
  const char* path;  // below the tree's folder, as on the device
  int size;
};

// 8 files at the top, 7 in LOGS, 5 in LOGS/OLD; 0 to 90 bytes, up to four packets.
const std::vector<TreeFile> kTree = {
    {"A.1", 0},         {"B.2", 1},         {"C.3", 27},        {"D.4", 28},        {"E.5", 29},
    {"F.6", 56},        {"G.7", 57},        {"H.99", 90},       {"LOGS/T1.1", 5},   {"LOGS/T2.1", 30},
    {"LOGS/T3.1", 31},  {"LOGS/T4.1", 12},  {"LOGS/X.20", 28},  {"LOGS/Y.21", 2},   {"LOGS/Z.22", 60},
    {"LOGS/OLD/O1.0", 3}, {"LOGS/OLD/O2.0", 33}, {"LOGS/OLD/O3.0", 70}, {"LOGS/OLD/O4.0", 1},
    {"LOGS/OLD/O5.0", 44}};
const std::vector<std::string> kDirectories = {"/TREE", "/TREE/LOGS", "/TREE/LOGS/OLD"};

struct CostCase {
  const char* name;
  int family;
  bool eprom;
};

struct VeskRun {
  int exitCode;
  std::string out;
};

struct Cost {
  VsimCounters counters;
  std::size_t programmedJobs = 0;  // "programmed ..." summaries: one per program job
  std::string tree;                // vesk tree afterwards
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

void Print(const char* caseName, const char* way, const VsimCounters& c) {
  std::cout << caseName << ' ' << way << ": resets " << c.resets_normal << " + " << c.resets_overdrive
            << " overdrive, slots " << c.slots_normal << " + " << c.slots_overdrive << " overdrive, pulses "
            << c.program_pulses << ", bus time " << static_cast<double>(c.bus_time_ns) * 1e-9 << " s\n";
}

class PutTreeCost : public ::testing::TestWithParam<CostCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Start({"vsim32", kPortType, kPort}));
    local = fs::path(::testing::TempDir()) / ("put_tree_cost_" + std::string(GetParam().name));
    fs::remove_all(local);
    // Every byte value somewhere, as the tree copy's end-to-end run writes them.
    int seed = 0;
    for (const TreeFile& file : kTree) {
      const fs::path path = local / "tree" / file.path;
      fs::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary);
      for (int i = 1; i <= file.size; ++i) out.put(static_cast<char>((seed * 37 + i * 11) % 256));
      ASSERT_TRUE(out.good()) << path;
      ++seed;
    }
  }
  void TearDown() override { fs::remove_all(local); }

  VeskRun Vesk(std::vector<std::string> arguments) {
    CLI::App app{"vesk", "vesk"};
    PrepareCommandLine(app);
    AddFileCommands(app);
    AddDirectoryCommands(app);
    arguments.insert(arguments.begin(), "vesk");
    for (const char* option : {"--port", "5", "--type", "8", "--family"}) arguments.push_back(option);
    arguments.push_back(FamilyText());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    const int r = RunCommandLine(app, static_cast<int>(argv.size()), argv.data());
    return {r, ::testing::internal::GetCapturedStdout()};
  }

  std::string FamilyText() const {
    static const char* digits = "0123456789ABCDEF";
    const int family = GetParam().family;
    return {digits[family >> 4], digits[family & 15]};
  }

  // A fresh device of the case's family, formatted, the only one on the bus: the
  // earlier one is taken off so that both ways see the same bus.
  void FreshDevice() {
    if (device >= 0) bus.Attach(device, false);
    device = bus.AddDevice(GetParam().family, static_cast<std::uint64_t>(device + 2));
    ASSERT_EQ(Vesk({"format"}).exitCode, 0);
  }

  // The counters of the commands that `copy` runs, from zero, and the tree they left.
  template <typename Copy>
  Cost Measure(Copy copy) {
    Cost cost{};
    FreshDevice();
    if (HasFatalFailure()) return cost;
    bus.ResetCounters();
    std::string out;
    copy(out);
    cost.counters = bus.Counters();
    cost.programmedJobs = Count(out, "\nprogrammed ") + (out.rfind("programmed ", 0) == 0 ? 1 : 0);
    const VeskRun tree = Vesk({"tree"});
    EXPECT_EQ(tree.exitCode, 0);
    cost.tree = tree.out;
    return cost;
  }

  testing::SimulatedBus bus;
  fs::path local;
  int device = -1;
};

TEST_P(PutTreeCost, OnePutRecursiveCostsNoMoreThanSinglePuts) {
  const CostCase c = GetParam();
  const Cost recursive = Measure([&](std::string& out) {
    const VeskRun run = Vesk({"put", "-r", (local / "tree").string(), "/TREE"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("copied 20 files ("), std::string::npos) << run.out;
    out += run.out;
  });
  const Cost single = Measure([&](std::string& out) {
    for (const std::string& directory : kDirectories) {
      const VeskRun run = Vesk({"mkdir", directory});
      EXPECT_EQ(run.exitCode, 0) << directory << ": " << run.out;
      out += run.out;
    }
    for (const TreeFile& file : kTree) {
      const VeskRun run = Vesk({"put", (local / "tree" / file.path).string(), std::string("/TREE/") + file.path});
      EXPECT_EQ(run.exitCode, 0) << file.path << ": " << run.out;
      out += run.out;
    }
  });
  Print(c.name, "put -r", recursive.counters);
  Print(c.name, "mkdir and single puts", single.counters);
  RecordProperty("put_r_bus_time_ns", std::to_string(recursive.counters.bus_time_ns));
  RecordProperty("single_puts_bus_time_ns", std::to_string(single.counters.bus_time_ns));

  EXPECT_LE(recursive.counters.bus_time_ns, single.counters.bus_time_ns);
  EXPECT_LE(recursive.counters.resets_normal + recursive.counters.resets_overdrive,
            single.counters.resets_normal + single.counters.resets_overdrive);
  EXPECT_EQ(recursive.tree, single.tree);
  for (const TreeFile& file : kTree) {
    const std::string leaf = fs::path(file.path).filename().string();
    EXPECT_NE(recursive.tree.find(leaf), std::string::npos) << leaf << " is not in\n" << recursive.tree;
  }
  if (c.eprom) {
    EXPECT_EQ(recursive.programmedJobs, 1u);
    EXPECT_EQ(single.programmedJobs, kDirectories.size() + kTree.size());
    EXPECT_GT(recursive.counters.program_pulses, 0u);
    EXPECT_LE(recursive.counters.program_pulses, single.counters.program_pulses);
  } else {
    EXPECT_EQ(recursive.counters.program_pulses, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PutTreeCost,
                         ::testing::Values(CostCase{"nvram_0C", 0x0C, false}, CostCase{"eprom_0F", 0x0F, true}),
                         [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::tool
