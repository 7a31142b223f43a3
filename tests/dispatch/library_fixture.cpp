/*
 * Gives a test a detached library and an empty settings store, then attaches the library on
 * request. Settings and the log path have to be written between construction and Attach, which
 * runs the library with what is stored by then. The destructor detaches only if Attach ran.
 */
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/test_seams.h"
#include "support/scripted_bus.h"

namespace vesk::testing {

LibraryWithSettings::LibraryWithSettings() {
#if !defined(_WIN32)
  const std::string settings = TestWorkPath(".reg");
  std::filesystem::remove(settings);
  ::setenv("VESK32_REGISTRY", settings.c_str(), 1);
#endif
  OnProcessDetach(false);
  platform::testing::RemoveSettingsKey();
}

LibraryWithSettings::~LibraryWithSettings() {
  if (attached_) OnProcessDetach(false);
}

void LibraryWithSettings::Set(const char* name, const std::string& value) {
  // ASSERT_TRUE returns from this function only, so a failed write marks the test failed but the
  // test body runs on.
  ASSERT_TRUE(platform::testing::WriteStringSetting(name, value.c_str())) << name;
}

void LibraryWithSettings::SetDword(const char* name, unsigned value) {
  ASSERT_TRUE(platform::testing::WriteDwordSetting(name, value)) << name;
}

void LibraryWithSettings::EnableLog(int level) {
  logPath_ = TestWorkPath(".log");
  std::filesystem::remove(logPath_);
  Set("DebugLevel", std::to_string(level));
  Set("DebugFile", logPath_);
}

void LibraryWithSettings::Attach() {
  OnProcessAttach();
  attached_ = true;
}

std::string LibraryWithSettings::ReadLog() const {
  std::ifstream in(logPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vesk::testing
