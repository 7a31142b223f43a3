// vesk as a user runs it, with the serial line driver configured as port type 7
// and the line emulator at the far end of port 0's line serving the default bus.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "control_entries.h"
#include "emulator/line_answerer.h"
#include "emulator/pty_line.h"
#include "support/fresh_library.h"

namespace {

using vser::emulator::LineAnswerer;
using vser::emulator::LineBehaviour;
using vser::emulator::PtyLine;

// exitCode stays -1 when the command could not be started or did not exit normally. That matches
// neither 0 nor 1, the codes the tests compare with. output holds stdout and stderr merged, so one
// text search covers both.
struct ToolRun {
  int exitCode = -1;
  std::string output;
};

// The assignment in front of the command sets VESK32_REGISTRY for that one process and leaves the
// test's own environment alone. arguments stands outside the quotes, so the shell splits it into
// separate words. The call blocks until the tool ends: a line the tool is to talk to must be open
// before the call and stay open through it.
ToolRun RunVesk(const std::string& settings, const std::string& arguments) {
  const std::string command = "VESK32_REGISTRY='" + settings + "' '" VSER_TEST_VESK "' " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  // fgets takes at most 511 characters at a time; a longer line arrives in pieces, which the
  // append joins again. Reading to the end before pclose also keeps the tool from blocking on a
  // full pipe.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  // pclose returns a wait status, not an exit code: on Linux a tool that exits with 1 gives 256,
  // from which WEXITSTATUS takes the 1.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Gives the ROM number as 16 hex digits in array order, family code first, which is the form
// searched for in the tool's listing.
std::string RomText(const unsigned char* rom) {
  char text[17];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The last one, i = 7, fills positions 14 and 15 and ends the text at 16, the last place of the
  // 17.
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
  return text;
}

// The tool is a separate process that reaches the bus through the line, while the test asks the
// simulator directly for the ROM numbers. The expected list therefore doesn't depend on the driver
// under test.
TEST(VeskOverTheLine, DevicesListsTheDefaultBusOfPortZero) {
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  std::string error;
  // Declared after the answerer it was opened with, the line is destroyed first and so never
  // outlives it. The same order is kept in the tests below.
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;

  const std::string settings = vesk::testing::TestWorkPath(".reg");
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before the tool starts.
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n"
                          << "\"SerialPort0\"=\"" << line->devicePath() << "\"\n";

  const ToolRun run = RunVesk(settings, "devices --port 0 --type 7");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const int count = vsim::control::VsimDeviceCount(0);
  // Without this lower bound the loop below would pass on an empty bus without checking anything.
  ASSERT_GT(count, 5);
  for (int device = 0; device < count; ++device) {
    unsigned char rom[8];
    ASSERT_EQ(vsim::control::VsimGetDeviceRom(0, device, rom), 1);
    EXPECT_NE(run.output.find(RomText(rom)), std::string::npos) << RomText(rom) << " missing in\n" << run.output;
  }
  // The answerer only collects violations; they become test failures here, once the tool has ended
  // and sends nothing more.
  for (const auto& v : answerer.Violations()) ADD_FAILURE() << "line violation: " << Describe(v);
}

// Settings with the serial driver as port type 7 and `device` as port 0's line.
std::string LineSettings(const std::string& device) {
  const std::string settings = vesk::testing::TestWorkPath(".reg");
  // The digits in the value names are the numbers given on the command line: TYPE7 goes with
  // --type 7, SerialPort0 with --port 0.
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n"
                          << "\"SerialPort0\"=\"" << device << "\"\n";
  return settings;
}

// A plain, case-sensitive substring search, so the expected texts depend on the tool's exact
// wording and spacing.
bool Says(const ToolRun& run, const char* text) { return run.output.find(text) != std::string::npos; }

// verdict is a part of the tool's output, not the whole of it. The exit code separates the working
// line from the three failing ones; the text separates those three from each other.
struct LineCase {
  const char* name;
  LineBehaviour behaviour;
  int exitCode;
  const char* verdict;
};

class LineVerdicts : public ::testing::TestWithParam<LineCase> {};

// vesk line on the four kinds of line a technician meets.
TEST_P(LineVerdicts, SaysWhatTheLineIs) {
  // The failing lines get a full bus as well, so their verdicts come from the line's behaviour and
  // not from a lack of devices.
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  // Set before the line is opened, so that the tool's very first byte already meets this
  // behaviour.
  answerer.SetBehaviour(GetParam().behaviour);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const ToolRun run = RunVesk(LineSettings(line->devicePath()), "line --port 0 --type 7");
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.output;
  EXPECT_TRUE(Says(run, GetParam().verdict)) << run.output;
  // A latency entry is expected in each case, also where the line never gave a usable echo.
  EXPECT_TRUE(Says(run, "latency:")) << run.output;
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineVerdicts,
    ::testing::Values(LineCase{"Working", LineBehaviour::Bus, 0, "the line works and a device answered"},
                      LineCase{"Silent", LineBehaviour::Silent, 1, "the line does not echo: the line did not echo"},
                      LineCase{"Shorted", LineBehaviour::Shorted, 1, "the line is shorted"},
                      LineCase{"Garbage", LineBehaviour::Garbage, 1, "the line echoes out of step"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(VeskOverTheLine, DevicesOnALineWithoutTheCircuitSaysSo) {
  LineAnswerer answerer(0);
  answerer.SetBehaviour(LineBehaviour::Silent);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  // Timing starts once the line is open, so the five seconds cover writing the settings, starting
  // the tool and its whole attempt on the line.
  const auto start = std::chrono::steady_clock::now();
  const ToolRun run = RunVesk(LineSettings(line->devicePath()), "devices --port 0 --type 7");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no bound on a silent line";
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Says(run, "no circuit, wrong device or unplugged cable")) << run.output;
  // The plain answer "no device answered on port 0" contains these words too, so this rules out
  // both a found device and the claim that a sound line was empty.
  EXPECT_FALSE(Says(run, "answered on")) << run.output;
}

// arguments is the complete command line after the tool's name, so one test body serves different
// commands.
struct FailedLineCase {
  const char* name;
  const char* arguments;
  LineBehaviour behaviour;
  const char* reason;  // the driver's own words for what the line did
};

class CommandsOnAFailedLine : public ::testing::TestWithParam<FailedLineCase> {};

// A command that looks for a device on a line that fails its reset says what the
// line did, in the driver's words; "no device answered" is only for a working line.
TEST_P(CommandsOnAFailedLine, ShowTheDriversReason) {
  // Devices are present on the bus, so "no device answered" would be a wrong explanation here.
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  answerer.SetBehaviour(GetParam().behaviour);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const ToolRun run = RunVesk(LineSettings(line->devicePath()), GetParam().arguments);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The first reset already fails, hence a count of 0. A line lost later reports the devices found
  // until then, as LineLostDuringTheListingEndsItWithTheReason checks.
  EXPECT_TRUE(Says(run, "the search on port 0 of port type 7 failed after 0 devices")) << run.output;
  EXPECT_TRUE(Says(run, GetParam().reason)) << run.output;
  EXPECT_FALSE(Says(run, "answered on")) << run.output;
}

// Commands that search the whole bus, open a path or select by family must all pass on the same
// reason. DumpGarbage and DumpByFamilyGarbage expect identical words although only one of them
// names a family.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandsOnAFailedLine,
    ::testing::Values(
        FailedLineCase{"DumpSilent", "dump --port 0 --type 7", LineBehaviour::Silent, "no circuit"},
        FailedLineCase{"DumpShorted", "dump --port 0 --type 7", LineBehaviour::Shorted, "the line is held low"},
        FailedLineCase{"DumpGarbage", "dump --port 0 --type 7", LineBehaviour::Garbage, "not one a bus line gives"},
        FailedLineCase{"CatSilent", "cat --port 0 --type 7 /A.0", LineBehaviour::Silent, "no circuit"},
        FailedLineCase{"LsShorted", "ls --port 0 --type 7", LineBehaviour::Shorted, "the line is held low"},
        FailedLineCase{"DumpByFamilyGarbage", "dump --port 0 --type 7 --family 0C", LineBehaviour::Garbage,
                       "not one a bus line gives"}),
    [](const ::testing::TestParamInfo<FailedLineCase>& info) { return std::string(info.param.name); });

// The serial driver keeps the port at normal speed: vesk's default (auto) selects an
// overdrive-capable device at normal speed there, and --speed overdrive is refused
// with the driver named.
TEST(VeskOverTheLine, OverdriveFamilyIsUsedAtNormalSpeed) {
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const std::string settings = LineSettings(line->devicePath());
  // Both runs use the same settings and the same open line, one after the other. The JSON form is
  // asked for because it states the speed as a field.
  const ToolRun automatic = RunVesk(settings, "dump --port 0 --type 7 --family 0C --page 0 --json");
  EXPECT_EQ(automatic.exitCode, 0) << automatic.output;
  EXPECT_TRUE(Says(automatic, "\"speed\": \"normal\"")) << automatic.output;
  const ToolRun overdrive = RunVesk(settings, "dump --port 0 --type 7 --family 0C --page 0 --speed overdrive");
  EXPECT_EQ(overdrive.exitCode, 1) << overdrive.output;
  EXPECT_TRUE(Says(overdrive, "the port driver of port 0 of port type 7 stays at normal speed")) << overdrive.output;
  // Covers both runs, so the refused overdrive request must not have put a wrong rate or frame on
  // the line either.
  for (const auto& v : answerer.Violations()) ADD_FAILURE() << "line violation: " << Describe(v);
}

// A working line with no device on it is still the plain answer.
TEST(VeskOverTheLine, WorkingLineWithoutDevicesIsNoDeviceAnswered) {
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  // Going from the highest index down keeps the indices still to be visited valid, even if a
  // removal moves later devices forward.
  for (int device = vsim::control::VsimDeviceCount(0) - 1; device >= 0; --device) {
    ASSERT_EQ(vsim::control::VsimRemoveDevice(0, device), 1);
  }
  LineAnswerer answerer(0);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const ToolRun run = RunVesk(LineSettings(line->devicePath()), "dump --port 0 --type 7");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Says(run, "no device answered on port 0 of port type 7")) << run.output;
  // An empty bus and a failed search both exit with 1, so only the text tells them apart.
  EXPECT_FALSE(Says(run, "failed after")) << run.output;
}

// Resets and slots take one byte each on the line. Three passes use 3 * 201 = 603 bytes, and the
// limit of 693 leaves the fourth its reset and 89 of its 200 slots. Three devices are then
// complete and the fourth is cut off midway, which gives the 3 in the expected message. If the
// driver's pass changes length, the limit must change with it.
TEST(VeskOverTheLine, LineLostDuringTheListingEndsItWithTheReason) {
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  // The bus must hold more devices than the three listed before the loss, or the listing could end
  // normally before the limit is reached.
  ASSERT_GT(vsim::control::VsimDeviceCount(0), 4);
  LineAnswerer answerer(0);
  // A pass is a reset and 200 slots: the line goes in the fourth pass.
  answerer.SetBehaviour(LineBehaviour::StopAfterBytes, 3 * 201 + 90);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const ToolRun run = RunVesk(LineSettings(line->devicePath()), "devices --port 0 --type 7");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Says(run, "failed after 3 devices")) << run.output;
  EXPECT_TRUE(Says(run, "stopped echoing")) << run.output;
}

// The README's settings example, pasted as it stands into a fresh home (only the
// device path is the test's line): plain vesk devices lists the line, --type 0
// the simulated bus.
TEST(VeskOverTheLine, ReadmeSettingsExampleKeepsBothBusesWorking) {
  std::ifstream readme(VSER_TEST_README);
  ASSERT_TRUE(readme) << VSER_TEST_README;
  std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  const auto marker = text.find("<!-- serial settings example");
  ASSERT_NE(marker, std::string::npos);
  // The 4 skips the three backticks and the line break, so the example starts on the line after
  // the fence. The opening fence must carry no language name, or this search would run on to a
  // later one.
  const auto open = text.find("```\n", marker) + 4;
  const auto close = text.find("```", open);
  std::string example = text.substr(open, close - open);

  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;
  const auto device = example.find("/dev/ttyUSB0");
  ASSERT_NE(device, std::string::npos) << example;
  // The line must be open by now, since its device path is not known earlier. Only the first
  // mention of the adapter is replaced.
  example.replace(device, std::string("/dev/ttyUSB0").size(), line->devicePath());

  const std::filesystem::path home = vesk::testing::TestWorkPath("-home");
  // Settings or state left by an earlier run would otherwise take part in this one.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / ".config" / "corvane");
  std::ofstream(home / ".config" / "corvane" / "user.reg") << example;
  // Variables inherited from the test's environment could lead the tool to other settings, buses
  // or state. With them removed, HOME alone decides, and .config below it is where the example was
  // written.
  const std::string run = "env -u VESK32_REGISTRY -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u VSIM32_BUS -u VSIM32_BUS_DIR "
                          "-u VSIM32_STATE_DIR HOME='" + home.string() + "' '" VSER_TEST_VESK "' ";
  // Differs from RunVesk in setting no VESK32_REGISTRY: the tool has to find the pasted settings
  // by itself.
  auto runVesk = [&](const std::string& arguments) {
    ToolRun r;
    FILE* pipe = popen((run + arguments + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) r.output += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  };

  const ToolRun onLine = runVesk("devices");
  EXPECT_EQ(onLine.exitCode, 0) << onLine.output;
  EXPECT_TRUE(Says(onLine, "on port 0 of port type 7")) << onLine.output;
  // Shows that the listing really went over the line and did not come from the simulator's own
  // port.
  EXPECT_GT(answerer.BytesSeen(), 0u);
  const ToolRun simulated = runVesk("devices --type 0");
  EXPECT_EQ(simulated.exitCode, 0) << simulated.output;
  EXPECT_TRUE(Says(simulated, "on port 0 of port type 0")) << simulated.output;
}

// vesk config looks at each serial port it has settings for: a working line with
// its round trip (the emulator holds each answer 2 ms, as an adapter's latency
// timer would), a silent line with the driver's reason for the failed reset, and a
// device that is not there with why it cannot be opened; in text and in JSON.
TEST(VeskOverTheLine, ConfigShowsEachSerialPortsLine) {
  // Only port 0 gets a bus. Port 1's line is silent, so what its bus holds plays no part.
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer working(0);
  working.SetLatency(2);
  LineAnswerer silent(1);
  silent.SetBehaviour(LineBehaviour::Silent);
  std::string error;
  auto workingLine = PtyLine::Open(working, error);
  ASSERT_TRUE(workingLine) << error;
  auto silentLine = PtyLine::Open(silent, error);
  ASSERT_TRUE(silentLine) << error;
  const std::string settings = vesk::testing::TestWorkPath(".reg");
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n"
                          << "\"SerialPort0\"=\"" << workingLine->devicePath() << "\"\n"
                          << "\"SerialPort1\"=\"" << silentLine->devicePath() << "\"\n"
                          << "\"SerialPort2\"=\"/dev/vesk-no-such-adapter\"\n";

  const ToolRun text = RunVesk(settings, "config");
  // Two of the three lines are unusable, yet the command succeeds: it reports the state of the
  // lines and doesn't judge them by its exit code.
  EXPECT_EQ(text.exitCode, 0) << text.output;
  EXPECT_TRUE(Says(text, "port 0 line: round trip ")) << text.output;
  EXPECT_TRUE(Says(text, "port 1 line: round trip not measured (the reset failed: the line did not echo"))
      << text.output;
  EXPECT_TRUE(Says(text, "port 2 line: cannot be checked: cannot open /dev/vesk-no-such-adapter: No such file"))
      << text.output;
  EXPECT_TRUE(Says(text, "latency timer")) << text.output;

  const ToolRun json = RunVesk(settings, "config --json");
  ASSERT_EQ(json.exitCode, 0) << json.output;
  // The last argument turns exceptions off, so unreadable output gives a discarded value and the
  // next check can print it.
  const nlohmann::json document = nlohmann::json::parse(json.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << json.output;
  // Stays null if no driver of type 7 is listed. A null value has size 0, so the size check then
  // stops the test before the entries are read.
  nlohmann::json lines;
  for (const auto& driver : document["drivers"]) {
    if (driver["port_type"] == 7) lines = driver["lines"];
  }
  ASSERT_EQ(lines.size(), 3u) << json.output;
  EXPECT_EQ(lines[0]["port"], 0);
  EXPECT_EQ(lines[0]["opens"], true);
  ASSERT_TRUE(lines[0]["round_trip_us"].is_number()) << lines[0];
  EXPECT_GE(lines[0]["round_trip_us"].get<int>(), 2000) << "the emulator holds each answer 2 ms";
  EXPECT_TRUE(lines[0]["reset_failure"].is_null()) << lines[0];
  // Just the key is required here, whatever its value.
  EXPECT_TRUE(lines[0].contains("latency_timer_ms")) << lines[0];
  EXPECT_EQ(lines[1]["opens"], true);
  EXPECT_TRUE(lines[1]["round_trip_us"].is_null()) << lines[1];
  EXPECT_NE(lines[1]["reset_failure"].get<std::string>().find("did not echo"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2]["opens"], false);
  EXPECT_NE(lines[2]["reason"].get<std::string>().find("No such file or directory"), std::string::npos) << lines[2];
}

TEST(VeskOverTheLine, PortWithoutADeviceIsAClearError) {
  const std::string settings = vesk::testing::TestWorkPath(".reg");
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n";
  // The settings name the driver but no device for any port. Any nonzero exit code will do; the
  // message must name the port and its type.
  const ToolRun run = RunVesk(settings, "devices --port 2 --type 7");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("port 2 of port type 7"), std::string::npos) << run.output;
}

}  // namespace
