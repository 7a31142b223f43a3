// Loads the shipped library the way an application does (dlopen / LoadLibraryA of
// libvesk32.so / VESK32.DLL) with settings of its own, starts a session on a driver
// named by a TYPEn value, and checks what the library's start-up and driver loading
// leave in the debug log and on the standard error stream.
//
// Settings are read when the library is attached, so each case runs in a child
// process (this program started again with --child) after the settings are written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "application_host.h"

#if defined(_WIN32)
#define VESK_CALL __stdcall
#else
#define VESK_CALL
#endif

namespace {

using namespace vesk::dynamic_load;

constexpr int kPortType = 7;
constexpr int kPortNumber = 2;
// The scripted driver makes its handles from the port type and number.
constexpr int kSessionOfPort = (kPortType << 4) | kPortNumber;
constexpr int kNotLoaded = -201;

// The child: load the library, start and end one session, report the handle.
int RunChild(int expectedSession) {
  LoadedLibrary library(VESK_LIBRARY_FILE);
  if (!library.loaded()) {
    std::fprintf(stdout, "cannot load %s\n", VESK_LIBRARY_FILE);
    return 2;
  }
  using StartSession = int(VESK_CALL*)(short, short, int*);
  using EndSession = short(VESK_CALL*)(int);
  auto start = reinterpret_cast<StartSession>(library.entry("LkExtendedStartSession"));
  auto end = reinterpret_cast<EndSession>(library.entry("LkEndSession"));
  if (start == nullptr || end == nullptr) return 3;
  const int session = start(kPortNumber, kPortType, nullptr);
  if (session >= 0) end(session);
  std::fprintf(stdout, "session %d\n", session);
  return session == expectedSession ? 0 : 1;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The loader's line for each required entry, in the order it looks them up: the
// status stays 1 until the first entry the module lacks.
std::string EntryLines(const char* firstMissing = nullptr) {
  static const char* const kRequired[] = {"LkSetup",        "LkTouchByte",   "LkTouchReset",
                                          "LkTouchBit",     "LkClose",       "LkExtendedStartSession",
                                          "LkEndSession",   "LkValidSession", "LkGetVersion",
                                          "LkPortSetup",    "LkGetAdapterSpec"};
  std::string lines;
  int status = 1;
  for (const char* entry : kRequired) {
    if (firstMissing != nullptr && std::strcmp(entry, firstMissing) == 0) status = 0;
    const char* gap = std::strcmp(entry, "LkExtendedStartSession") == 0 ? "" : " ";
    char line[120];
    std::snprintf(line, sizeof line, "__VESK32_%04X_LoadDriver>> status after %s%s%d \n", kPortType, entry, gap,
                  status);
    lines += line;
  }
  return lines;
}

struct LogCase {
  const char* title;
  const char* debugLevel;
  const char* driver;
  int expectedSession;
  bool expectLog;
  int logLevel;              // level named in the log's opening line
  std::string expectedBody;  // what follows the two header lines
  std::string expectedStderr;
};

std::vector<LogCase> Cases() {
  const std::string failed =
      "__VESK32_0007_LoadDriver>> Failed to get entry points for all required functions \n";
  return {
      {"level4_logs_each_required_entry", "4", VESK_SCRIPTED_DRIVER, kSessionOfPort, true, 4, EntryLines(), ""},
      {"level1_logs_the_header_alone", "1", VESK_SCRIPTED_DRIVER, kSessionOfPort, true, 1, "", ""},
      {"level4_driver_without_adapter_spec_is_rejected", "4", VESK_NO_ADAPTER_SPEC_DRIVER, kNotLoaded, true, 4,
       EntryLines("LkGetAdapterSpec") + failed, ""},
      {"level1_rejected_driver_logs_the_failure_alone", "1", VESK_NO_ADAPTER_SPEC_DRIVER, kNotLoaded, true, 1, failed,
       ""},
      // Named as its own driver, the library is refused (it lacks the driver's version
      // entry) instead of forwarding to itself without end.
      {"the_library_named_as_its_own_driver_is_refused", "4", VESK_LIBRARY_FILE, kNotLoaded, true, 4,
       EntryLines("LkGetVersion") + failed, ""},
      {"level12_is_refused_on_stderr_without_a_log", "12", VESK_SCRIPTED_DRIVER, kSessionOfPort, false, 0, "",
       "ERROR, bad debug level found 12, should be a number!\n"},
      {"text_level_means_no_log_and_no_message", "abc", VESK_SCRIPTED_DRIVER, kSessionOfPort, false, 0, "", ""},
  };
}

class DynamicLoad : public ::testing::TestWithParam<LogCase> {
 protected:
  void SetUp() override {
    workDir_ = std::filesystem::path(VESK_WORK_DIR) / GetParam().title;
    std::filesystem::remove_all(workDir_);
    std::filesystem::create_directories(workDir_);
  }
  void TearDown() override { RemoveUserSettings(workDir_.string()); }

  std::filesystem::path workDir_;
};

// The standard error stream is a text stream: on Windows its "\n" reaches the file as "\r\n".
std::string AsStandardErrorText(std::string text) {
#ifdef _WIN32
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
#endif
  return text;
}

std::time_t Now() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

TEST_P(DynamicLoad, StartUpAndDriverLoadingLeaveTheExpectedTraces) {
  const LogCase& c = GetParam();
  const std::filesystem::path log = workDir_ / "vantorlog.txt";
  const std::filesystem::path errors = workDir_ / "stderr.txt";
  WriteUserSettings(workDir_.string(), {{"DebugLevel", c.debugLevel},
                                        {"DebugFile", NativePath(log.string())},
                                        {"TYPE" + std::to_string(kPortType), c.driver}});

  const std::time_t before = Now();
  unsigned childId = 0;
  const int status =
      RunSelf("--child " + std::to_string(c.expectedSession), NativePath(errors.string()), &childId);
  const std::time_t after = Now();

  EXPECT_EQ(status, 0) << "the session start did not return " << c.expectedSession;
  EXPECT_EQ(ReadFile(errors), AsStandardErrorText(c.expectedStderr));
  ASSERT_EQ(std::filesystem::exists(log), c.expectLog);
  if (!c.expectLog) return;

  const std::string text = ReadFile(log);
  const std::regex header(
      "\n__VESK32>> opened log level ([0-9]+) at ([0-9]{2})/([0-9]{2})/([0-9]{4}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) "
      "by process ([0-9A-F]{4,8})\n__VESK32>> driver version 4\\.01Beta2\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, header, std::regex_constants::match_continuous))
      << "log begins: " << text.substr(0, 160);
  EXPECT_EQ(std::stoi(match[1]), c.logLevel);
  char processId[16];
  std::snprintf(processId, sizeof processId, "%04X", childId);
  EXPECT_EQ(match[8].str(), processId);

  // The stamp is the local time of the start-up: between the two clock readings.
  std::tm stamp{};
  stamp.tm_mon = std::stoi(match[2]) - 1;
  stamp.tm_mday = std::stoi(match[3]);
  stamp.tm_year = std::stoi(match[4]) - 1900;
  stamp.tm_hour = std::stoi(match[5]);
  stamp.tm_min = std::stoi(match[6]);
  stamp.tm_sec = std::stoi(match[7]);
  stamp.tm_isdst = -1;
  const std::time_t logged = std::mktime(&stamp);
  EXPECT_GE(logged, before - 1);
  EXPECT_LE(logged, after + 1);

  EXPECT_EQ(text.substr(match.length(0)), c.expectedBody);
}

INSTANTIATE_TEST_SUITE_P(SharedLibrary, DynamicLoad, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return info.param.title; });

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(std::atoi(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
