// vesk as a user runs it, with the serial line driver configured as port type 7
// and the line emulator at the far end of port 0's line serving the default bus.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "control_entries.h"
#include "emulator/line_answerer.h"
#include "emulator/pty_line.h"
#include "support/fresh_library.h"

namespace {

using vser::emulator::LineAnswerer;
using vser::emulator::PtyLine;

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

ToolRun RunVesk(const std::string& settings, const std::string& arguments) {
  const std::string command = "VESK32_REGISTRY='" + settings + "' '" VSER_TEST_VESK "' " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string RomText(const unsigned char* rom) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
  return text;
}

TEST(VeskOverTheLine, DevicesListsTheDefaultBusOfPortZero) {
  ASSERT_EQ(vsim::control::VsimLoadDefaultBus(0), 1);
  LineAnswerer answerer(0);
  std::string error;
  auto line = PtyLine::Open(answerer, error);
  ASSERT_TRUE(line) << error;

  const std::string settings = vesk::testing::TestWorkPath(".reg");
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n"
                          << "\"SerialPort0\"=\"" << line->devicePath() << "\"\n";

  const ToolRun run = RunVesk(settings, "devices --port 0 --type 7");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const int count = vsim::control::VsimDeviceCount(0);
  ASSERT_GT(count, 5);
  for (int device = 0; device < count; ++device) {
    unsigned char rom[8];
    ASSERT_EQ(vsim::control::VsimGetDeviceRom(0, device, rom), 1);
    EXPECT_NE(run.output.find(RomText(rom)), std::string::npos) << RomText(rom) << " missing in\n" << run.output;
  }
  for (const auto& v : answerer.Violations()) ADD_FAILURE() << "line violation: " << Describe(v);
}

TEST(VeskOverTheLine, PortWithoutADeviceIsAClearError) {
  const std::string settings = vesk::testing::TestWorkPath(".reg");
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE7\"=\"" << vesk::testing::BuiltDriverPath("vser32") << "\"\n";
  const ToolRun run = RunVesk(settings, "devices --port 2 --type 7");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("port 2 of port type 7"), std::string::npos) << run.output;
}

}  // namespace
