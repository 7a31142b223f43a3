/*
 * Loads the driver module at run time and reaches it through its exported entries, with no
 * link-time dependency on it. Settings are prepared before the load. After that a call looks its
 * entry up by name, casts the untyped address to the matching function type and passes the
 * driver's result back unchanged. Sessions come from StartSession and are the handle that the
 * touch, block and level calls take.
 */
#include "direct_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dispatch/vesk32.h"
#include "platform/test_seams.h"
#include "support/fresh_library.h"

namespace vser::testing {
namespace {

using StartFunction = int(VESK_API*)(short, short, int*);
using SessionFunction = short(VESK_API*)(int);
using ByteFunction = short(VESK_API*)(int, short);
using BlockFunction = short(VESK_API*)(int, unsigned char*, short);
using ComFunction = short(VESK_API*)(int, short, short);
using LevelFunction = short(VESK_API*)(int, short, short, short);

}  // namespace

DirectDriver::DirectDriver() {
  const std::string settings = vesk::testing::TestWorkPath(".reg");
  // A file that does not exist is no error here, so a first run starts like a later one.
  std::filesystem::remove(settings);
  ::setenv("VESK32_REGISTRY", settings.c_str(), 1);
  vesk::platform::testing::RemoveSettingsKey();
  const std::string path = vesk::testing::BuiltDriverPath("vser32");
  module_ = vesk::platform::LoadLibraryByName(path.c_str());
  // ADD_FAILURE records the failure but does not leave the constructor, so the object exists with
  // a null module_, which operator bool reports.
  if (module_ == nullptr) ADD_FAILURE() << "cannot load " << path;
}

DirectDriver::~DirectDriver() {
  if (module_ != nullptr) vesk::platform::ReleaseLibrary(module_);
}

void* DirectDriver::Entry(const char* name) const {
  void* entry = module_ != nullptr ? vesk::platform::LookupEntry(module_, name) : nullptr;
  if (entry == nullptr) {
    ADD_FAILURE() << "the driver lacks " << name;
    // A recorded failure alone would let the caller jump through a null pointer, so the process
    // ends here.
    std::abort();
  }
  return entry;
}

void DirectDriver::SetSetting(const std::string& name, const std::string& value) {
  // A failed ASSERT returns from this function only; the calling test runs on.
  ASSERT_TRUE(vesk::platform::testing::WriteStringSetting(name.c_str(), value.c_str())) << name;
}

int DirectDriver::StartSession(int port, int type) {
  return reinterpret_cast<StartFunction>(Entry("LkExtendedStartSession"))(static_cast<short>(port),
                                                                          static_cast<short>(type), nullptr);
}
short DirectDriver::EndSession(int session) {
  return reinterpret_cast<SessionFunction>(Entry("LkEndSession"))(session);
}
short DirectDriver::TouchReset(int session) {
  return reinterpret_cast<SessionFunction>(Entry("LkTouchReset"))(session);
}
short DirectDriver::TouchByte(int session, int byte) {
  return reinterpret_cast<ByteFunction>(Entry("LkTouchByte"))(session, static_cast<short>(byte));
}
short DirectDriver::BlockStream(int session, unsigned char* block, short length) {
  return reinterpret_cast<BlockFunction>(Entry("LkBlockStream"))(session, block, length);
}
short DirectDriver::VantorCom(int session, short operation, short speed) {
  return reinterpret_cast<ComFunction>(Entry("LkVantorCom"))(session, operation, speed);
}
short DirectDriver::VantorLevel(int session, short operation, short level, short prime) {
  return reinterpret_cast<LevelFunction>(Entry("LkVantorLevel"))(session, operation, level, prime);
}

std::string DirectDriver::LastError(int port) {
  // Zero filled, so the result is an empty string if the entry writes nothing.
  char text[512] = {};
  reinterpret_cast<VserLastErrorFunction>(Entry("VserLastError"))(port, text, sizeof text);
  return text;
}

VserCounters DirectDriver::Counters(int port) {
  VserCounters counters{};
  EXPECT_EQ(reinterpret_cast<VserGetCountersFunction>(Entry("VserGetCounters"))(port, &counters), 1);
  return counters;
}

}  // namespace vser::testing
