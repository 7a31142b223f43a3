#include "support/scripted_bus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bus/crc.h"
#include "bus/selection.h"
#include "dispatch/vesk32.h"
#include "platform/test_seams.h"
#include "support/scripted_driver/script_control.h"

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

std::string ScriptedDriverBaseName(ScriptedVariant variant) {
  switch (variant) {
    case ScriptedVariant::Full: return "vesk_scripted";
    case ScriptedVariant::NoAdapterSpec: return "vesk_scripted_noadapterspec";
    case ScriptedVariant::NoBlockStream: return "vesk_scripted_noblockstream";
    case ScriptedVariant::NoVantorCom: return "vesk_scripted_novantorcom";
    case ScriptedVariant::OwnBlockIO: return "vesk_scripted_ownblockio";
  }
  return "vesk_scripted";
}

std::string TestWorkPath(const std::string& suffix) {
  std::filesystem::create_directories(VESK_TEST_WORK_DIR);
  std::string name = "test";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
  }
  return std::string(VESK_TEST_WORK_DIR) + "/" + name + suffix;
}

Rom MakeRom(std::uint8_t family, std::uint64_t serial) {
  Rom rom{};
  rom[0] = family;
  for (int i = 1; i <= 6; ++i) rom[i] = static_cast<std::uint8_t>(serial >> (8 * (i - 1)));
  rom[7] = crc::Crc8(rom.data(), 7);
  return rom;
}

ScriptedBus::~ScriptedBus() {
  if (attached_) OnProcessDetach(false);
  if (driver_ != nullptr) platform::ReleaseLibrary(driver_);
}

bool ScriptedBus::Start(const Options& options) {
  // A settings store of the test's own, then a library without any earlier state.
#if !defined(_WIN32)
  const std::string settings = TestWorkPath(".reg");
  std::filesystem::remove(settings);
  ::setenv("VESK32_REGISTRY", settings.c_str(), 1);
#endif
  OnProcessDetach(false);
  platform::testing::RemoveSettingsKey();
  ClearFailedOverdriveRecord();

  const std::string driverPath = BuiltDriverPath(ScriptedDriverBaseName(options.variant));
  const std::string typeName = "TYPE" + std::to_string(options.portType);
  if (!platform::testing::WriteStringSetting(typeName.c_str(), driverPath.c_str())) {
    ADD_FAILURE() << "cannot write the setting " << typeName;
    return false;
  }
  if (options.debugLevel > 0) {
    debugLogPath_ = TestWorkPath(".log");
    std::filesystem::remove(debugLogPath_);
    platform::testing::WriteStringSetting("DebugLevel", std::to_string(options.debugLevel).c_str());
    platform::testing::WriteStringSetting("DebugFile", debugLogPath_.c_str());
  }
  OnProcessAttach();
  attached_ = true;

  driver_ = platform::LoadLibraryByName(driverPath.c_str());
  if (driver_ == nullptr) {
    ADD_FAILURE() << "cannot load " << driverPath;
    return false;
  }
  reinterpret_cast<ScriptResetFn>(Control("ScriptReset"))();

  session_ = LkExtendedStartSession(static_cast<short>(options.portNumber), static_cast<short>(options.portType),
                                    nullptr);
  if (session_ < 0) {
    ADD_FAILURE() << "session start on type " << options.portType << " gave " << session_;
    return false;
  }
  stateBuffer_.assign(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  ClearLog();
  return true;
}

std::string ScriptedBus::ReadDebugLog() const {
  std::ifstream in(debugLogPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void* ScriptedBus::Control(const char* name) {
  void* entry = driver_ != nullptr ? platform::LookupEntry(driver_, name) : nullptr;
  if (entry == nullptr) {
    ADD_FAILURE() << "scripted driver lacks " << name;
    std::abort();
  }
  return entry;
}

void ScriptedBus::QueueResets(const std::vector<short>& results) {
  reinterpret_cast<ScriptQueueFn>(Control("ScriptQueueResets"))(results.data(), static_cast<int>(results.size()));
}
void ScriptedBus::QueueBits(const std::vector<short>& results) {
  reinterpret_cast<ScriptQueueFn>(Control("ScriptQueueBits"))(results.data(), static_cast<int>(results.size()));
}
void ScriptedBus::QueueBytes(const std::vector<short>& results) {
  reinterpret_cast<ScriptQueueFn>(Control("ScriptQueueBytes"))(results.data(), static_cast<int>(results.size()));
}
void ScriptedBus::QueueVantorCom(const std::vector<short>& results) {
  reinterpret_cast<ScriptQueueFn>(Control("ScriptQueueVantorCom"))(results.data(), static_cast<int>(results.size()));
}
void ScriptedBus::SetValidSession(short result) {
  reinterpret_cast<ScriptSetShortFn>(Control("ScriptSetValidSession"))(result);
}
void ScriptedBus::SetPortSetup(short result) {
  reinterpret_cast<ScriptSetShortFn>(Control("ScriptSetPortSetup"))(result);
}
void ScriptedBus::SetSpeed(int speed) { reinterpret_cast<ScriptSetSpeedFn>(Control("ScriptSetSpeed"))(speed); }
int ScriptedBus::Speed() { return reinterpret_cast<ScriptSpeedFn>(Control("ScriptSpeed"))(); }
void ScriptedBus::AddDevice(const Rom& rom, bool alarmed) {
  reinterpret_cast<ScriptAddDeviceFn>(Control("ScriptAddDevice"))(rom.data(), alarmed ? 1 : 0);
}
void ScriptedBus::ClearDevices() { reinterpret_cast<ScriptResetFn>(Control("ScriptClearDevices"))(); }

std::vector<DriverCall> ScriptedBus::Calls() {
  const auto read = reinterpret_cast<ScriptReadLogFn>(Control("ScriptReadLog"));
  std::string text(static_cast<std::size_t>(read(nullptr, 0)) + 1, '\0');
  read(text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  std::vector<DriverCall> calls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    DriverCall call;
    words >> call.name;
    long arg;
    while (words >> arg) call.args.push_back(arg);
    calls.push_back(call);
  }
  return calls;
}

void ScriptedBus::ClearLog() { reinterpret_cast<ScriptResetFn>(Control("ScriptClearLog"))(); }

int ScriptedBus::Count(const std::string& entry) {
  int n = 0;
  for (const auto& call : Calls()) n += call.name == entry ? 1 : 0;
  return n;
}

std::vector<int> ScriptedBus::BytesSent() {
  std::vector<int> bytes;
  for (const auto& call : Calls()) {
    if (call.name == "LkTouchByte" && call.args.size() == 2) bytes.push_back(static_cast<int>(call.args[1]));
    if ((call.name == "LkBlockStream" || call.name == "LkBlockIO") && call.args.size() >= 2) {
      for (std::size_t i = 2; i < call.args.size(); ++i) bytes.push_back(static_cast<int>(call.args[i]));
    }
  }
  return bytes;
}

}  // namespace vesk::testing
