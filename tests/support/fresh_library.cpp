/*
 * Brings the bus library up from a clean state for one test and takes it down again. StartLibrary
 * detaches the library, writes its settings, attaches it, loads the driver and opens a session, in
 * that order. Failing to store the driver path, load the driver or open the session adds a test
 * failure and returns false. The handles and paths kept along the way serve session restarts, log
 * reading and driver entry lookups later in the test.
 */
#include "support/fresh_library.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dispatch/vesk32.h"
#include "platform/test_seams.h"

namespace vesk::testing {

std::string BuiltDriverPath(const std::string& baseName) {
#if defined(_WIN32)
  std::string upper = baseName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::string(VESK_TEST_BIN_DIR) + "/" + upper + ".DLL";
#else
  return std::string(VESK_TEST_BIN_DIR) + "/lib" + baseName + ".so";
#endif
}

std::string TestWorkPath(const std::string& suffix) {
  std::filesystem::create_directories(VESK_TEST_WORK_DIR);
  std::string name = "test";
  // There is no current test outside a running one, and the name then stays "test".
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  // Parameterised tests have '/' in their names, which would read as a directory here:
  // "Suite/Case.Name/0" becomes "Suite_Case.Name_0".
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
  }
  return std::string(VESK_TEST_WORK_DIR) + "/" + name + suffix;
}

FreshLibrary::~FreshLibrary() {
  // attached_ is set before the driver is loaded, so a start that failed after the attach is still
  // detached here. The detach comes while the driver module is still held.
  if (attached_) OnProcessDetach(false);
  if (driver_ != nullptr) platform::ReleaseLibrary(driver_);
}

bool FreshLibrary::StartLibrary(const Settings& settings) {
#if !defined(_WIN32)
  const std::string settingsFile = TestWorkPath(".reg");
  std::filesystem::remove(settingsFile);
  ::setenv("VESK32_REGISTRY", settingsFile.c_str(), 1);
#endif
  OnProcessDetach(false);
  platform::testing::RemoveSettingsKey();

  const std::string typeName = "TYPE" + std::to_string(settings.portType);
  if (!platform::testing::WriteStringSetting(typeName.c_str(), settings.driverPath.c_str())) {
    ADD_FAILURE() << "cannot write the setting " << typeName;
    return false;
  }
  if (settings.debugLevel > 0) {
    debugLogPath_ = TestWorkPath(".log");
    std::filesystem::remove(debugLogPath_);
    platform::testing::WriteStringSetting("DebugLevel", std::to_string(settings.debugLevel).c_str());
    platform::testing::WriteStringSetting("DebugFile", debugLogPath_.c_str());
  }
  OnProcessAttach();
  attached_ = true;

  // The platform hands the library the same module when it loads the driver.
  driver_ = platform::LoadLibraryByName(settings.driverPath.c_str());
  if (driver_ == nullptr) {
    ADD_FAILURE() << "cannot load " << settings.driverPath;
    return false;
  }
  BeforeSession();

  portNumber_ = settings.portNumber;
  portType_ = settings.portType;
  session_ = LkExtendedStartSession(static_cast<short>(settings.portNumber), static_cast<short>(settings.portType),
                                    nullptr);
  if (session_ < 0) {
    ADD_FAILURE() << "session start on type " << settings.portType << " gave " << session_;
    return false;
  }
  stateBuffer_.assign(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  return true;
}

bool FreshLibrary::RestartSession(const std::function<void()>& between) {
  // The new session may have another number, so callers must read session() again afterwards.
  LkEndSession(session_);
  if (between) between();
  session_ = LkExtendedStartSession(static_cast<short>(portNumber_), static_cast<short>(portType_), nullptr);
  if (session_ < 0) {
    ADD_FAILURE() << "session restart on type " << portType_ << " gave " << session_;
    return false;
  }
  return true;
}

std::string FreshLibrary::ReadDebugLog() const {
  std::ifstream in(debugLogPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void* FreshLibrary::DriverEntry(const char* name) const {
  // A missing driver and a missing entry end the same way. Aborting keeps callers from calling
  // through a null pointer, as they cast and call the result at once.
  void* entry = driver_ != nullptr ? platform::LookupEntry(driver_, name) : nullptr;
  if (entry == nullptr) {
    ADD_FAILURE() << "the loaded driver lacks " << name;
    std::abort();
  }
  return entry;
}

}  // namespace vesk::testing
