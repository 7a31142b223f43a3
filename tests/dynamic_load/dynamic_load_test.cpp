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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "application_host.h"
#include "vesk32.h"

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

// What the parent tells a child beyond its arguments (paths may hold blanks): the
// library file to load instead of the built one, and the folder to work in.
constexpr const char* kChildLibrary = "VESK_TEST_CHILD_LIBRARY";
constexpr const char* kChildDirectory = "VESK_TEST_CHILD_DIRECTORY";

// The child: load the library, start and end one session, report the handle.
int RunChild(int expectedSession) {
  if (const char* directory = std::getenv(kChildDirectory)) std::filesystem::current_path(directory);
  const char* file = std::getenv(kChildLibrary) != nullptr ? std::getenv(kChildLibrary) : VESK_LIBRARY_FILE;
  LoadedLibrary library(file);
  if (!library.loaded()) {
    std::fprintf(stdout, "cannot load %s\n", file);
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
      {"level4_driver_without_adapter_spec_is_rejected", "4", VESK_NO_ADAPTER_SPEC_DRIVER, VESK_BUS_NOT_LOADED, true, 4,
       EntryLines("LkGetAdapterSpec") + failed, ""},
      {"level1_rejected_driver_logs_the_failure_alone", "1", VESK_NO_ADAPTER_SPEC_DRIVER, VESK_BUS_NOT_LOADED, true, 1, failed,
       ""},
      // Named as its own driver, the library is refused (it lacks the driver's version
      // entry) instead of forwarding to itself without end.
      {"the_library_named_as_its_own_driver_is_refused", "4", VESK_LIBRARY_FILE, VESK_BUS_NOT_LOADED, true, 4,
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

// Where the library looks for a driver named in the settings. The child runs in a
// folder of the case's own (the current directory), and loads either the built
// library or a copy of it in a folder of its own (with a blank in its name), away
// from the application. The scripted driver is copied where the case puts it.
enum class Place { CurrentDirectory, CurrentDirectorySubfolder, BesideLibrary, PrivateDriverFolder, Environment };

#if defined(_WIN32)
constexpr const char* kDriverCopyName = "VESK_PLACED.DLL";
constexpr const char* kLibraryCopyName = "VESK32.DLL";
constexpr char kSeparator = '\\';
#else
constexpr const char* kDriverCopyName = "libvesk_placed.so";
constexpr const char* kLibraryCopyName = "libvesk32.so";
constexpr char kSeparator = '/';
#endif

struct SearchCase {
  const char* title;
  Place place;
  bool libraryCopy;     // load a copy of the library from a folder of its own
  std::string setting;  // the TYPE7 value; "" = the driver's file name
  bool expandable;      // a REG_EXPAND_SZ value (Windows)
  bool placeAFolder;    // a folder, not the driver, sits at the driver's place
  int expectedSession;
};

std::vector<SearchCase> SearchCases() {
  const std::string inSubfolder = std::string("sub") + kSeparator + kDriverCopyName;
  std::vector<SearchCase> cases = {
      {"planted_in_the_current_directory_is_not_loaded", Place::CurrentDirectory, false, "", false, false,
       VESK_BUS_NOT_LOADED},
      {"planted_beside_a_library_copy_elsewhere_is_not_loaded", Place::CurrentDirectory, true, "", false, false,
       VESK_BUS_NOT_LOADED},
      {"beside_the_library_is_found_by_an_application_elsewhere", Place::BesideLibrary, true, "", false, false,
       kSessionOfPort},
      {"a_folder_of_the_driver_name_beside_the_library_is_not_loaded", Place::BesideLibrary, true, "", false, true,
       VESK_BUS_NOT_LOADED},
      {"relative_name_with_a_folder_is_refused", Place::CurrentDirectorySubfolder, false, inSubfolder, false, false,
       VESK_BUS_NOT_LOADED},
#if defined(_WIN32)
      {"expandable_value_is_expanded", Place::Environment, false,
       std::string("%VESK_TEST_DRIVER_FOLDER%\\") + kDriverCopyName, true, false, kSessionOfPort},
      {"expandable_value_with_an_unknown_variable_is_not_loaded", Place::Environment, false,
       std::string("%VESK_TEST_NO_SUCH_VARIABLE%\\") + kDriverCopyName, true, false, VESK_BUS_NOT_LOADED},
#else
      {"private_driver_folder_beside_the_library_is_searched", Place::PrivateDriverFolder, true, "", false, false,
       kSessionOfPort},
#endif
  };
  return cases;
}

class DriverSearch : public ::testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    workDir_ = std::filesystem::path(VESK_WORK_DIR) / GetParam().title;
    std::filesystem::remove_all(workDir_);
    std::filesystem::create_directories(workDir_ / "current");
  }
  void TearDown() override {
    RemoveUserSettings(workDir_.string());
    for (const char* name : {kChildLibrary, kChildDirectory, "VESK_TEST_DRIVER_FOLDER"}) UnsetEnvironment(name);
  }
  std::filesystem::path workDir_;
};

TEST_P(DriverSearch, DriverIsLoadedOnlyFromTheLibrarysOwnPlaces) {
  namespace fs = std::filesystem;
  const SearchCase& c = GetParam();
  const fs::path current = workDir_ / "current";
  const fs::path libraryFolder = workDir_ / "library copy";
  fs::path driverFolder;
  switch (c.place) {
    case Place::CurrentDirectory: driverFolder = current; break;
    case Place::CurrentDirectorySubfolder: driverFolder = current / "sub"; break;
    case Place::BesideLibrary: driverFolder = libraryFolder; break;
    case Place::PrivateDriverFolder: driverFolder = libraryFolder / "vesk32"; break;
    case Place::Environment: driverFolder = workDir_ / "named by a variable"; break;
  }
  fs::create_directories(driverFolder);
  if (c.placeAFolder) {
    fs::create_directories(driverFolder / kDriverCopyName);
  } else {
    fs::copy_file(VESK_SCRIPTED_DRIVER_PATH, driverFolder / kDriverCopyName);
  }
  if (c.libraryCopy) {
    fs::create_directories(libraryFolder);
    fs::copy_file(VESK_LIBRARY_PATH, libraryFolder / kLibraryCopyName);
    SetEnvironment(kChildLibrary, NativePath((libraryFolder / kLibraryCopyName).string()));
  }
  SetEnvironment(kChildDirectory, NativePath(current.string()));
  SetEnvironment("VESK_TEST_DRIVER_FOLDER", NativePath(driverFolder.string()));
  const std::string setting = c.setting.empty() ? std::string(kDriverCopyName) : c.setting;
  WriteUserSettings(workDir_.string(), {{"TYPE" + std::to_string(kPortType), setting, c.expandable}});

  unsigned childId = 0;
  const int status = RunSelf("--child " + std::to_string(c.expectedSession),
                             NativePath((workDir_ / "stderr.txt").string()), &childId);
  EXPECT_EQ(status, 0) << "the session start with TYPE7=" << setting << " did not return " << c.expectedSession;
}

INSTANTIATE_TEST_SUITE_P(SharedLibrary, DriverSearch, ::testing::ValuesIn(SearchCases()),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.title; });

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(std::atoi(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
