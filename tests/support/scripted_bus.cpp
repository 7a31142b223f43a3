/*
 * Lets a test script the driver and read back what the library asked of it. Each script method
 * looks up a control entry by name in the loaded driver, casts it to the function type listed in
 * script_control.h and calls it. The script and the log live in the driver, so nothing is cached
 * here and the driver must be loaded before these methods are used. Calls parses the text log, and
 * the counting and byte helpers are built on its result.
 */
#include "support/scripted_bus.h"

#include <gtest/gtest.h>

#include <sstream>

#include "bus/crc.h"
#include "dispatch/vesk32.h"
#include "support/scripted_driver/script_control.h"

namespace vesk::testing {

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

Rom MakeRom(std::uint8_t family, std::uint64_t serial) {
  Rom rom{};
  rom[0] = family;
  // The low 48 bits of the serial go in least significant byte first: serial 0x0102 gives rom[1] =
  // 0x02 and rom[2] = 0x01. Higher bits are dropped.
  for (int i = 1; i <= 6; ++i) rom[i] = static_cast<std::uint8_t>(serial >> (8 * (i - 1)));
  // The CRC covers bytes 0 to 6, so it is computed after they are filled.
  rom[7] = crc::Crc8(rom.data(), 7);
  return rom;
}

bool ScriptedBus::Start(const Options& options) {
  Settings settings;
  settings.driverPath = BuiltDriverPath(ScriptedDriverBaseName(options.variant));
  settings.portType = options.portType;
  settings.portNumber = options.portNumber;
  settings.debugLevel = options.debugLevel;
  if (!StartLibrary(settings)) return false;
  ClearLog();  // the session start's own calls
  return true;
}

// The driver's script outlives a test if its module stays loaded, so leftovers are cleared before
// the session start calls the driver. A result given to SetStartResult after Start therefore
// counts from the next RestartSession.
void ScriptedBus::BeforeSession() { reinterpret_cast<ScriptResetFn>(Control("ScriptReset"))(); }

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
void ScriptedBus::SetStartResult(int handle) {
  reinterpret_cast<ScriptSetStartResultFn>(Control("ScriptSetStartResult"))(handle);
}
void ScriptedBus::SetSpeed(int speed) { reinterpret_cast<ScriptSetSpeedFn>(Control("ScriptSetSpeed"))(speed); }
int ScriptedBus::Speed() { return reinterpret_cast<ScriptSpeedFn>(Control("ScriptSpeed"))(); }
void ScriptedBus::AddDevice(const Rom& rom, bool alarmed) {
  reinterpret_cast<ScriptAddDeviceFn>(Control("ScriptAddDevice"))(rom.data(), alarmed ? 1 : 0);
}
void ScriptedBus::ClearDevices() { reinterpret_cast<ScriptResetFn>(Control("ScriptClearDevices"))(); }

std::vector<DriverCall> ScriptedBus::Calls() {
  const auto read = reinterpret_cast<ScriptReadLogFn>(Control("ScriptReadLog"));
  // The first read only asks for the length. One more byte makes room for the terminator: a log of
  // 30 characters needs a room of 31, or its last character would be cut.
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
    // Arguments are session, length, then the bytes, so "LkBlockStream 114 2 204 68" yields 204
    // and 68. The driver logs a block before it exchanges it, so bytes count even when the
    // exchange stops early.
    if ((call.name == "LkBlockStream" || call.name == "LkBlockIO") && call.args.size() >= 2) {
      for (std::size_t i = 2; i < call.args.size(); ++i) bytes.push_back(static_cast<int>(call.args[i]));
    }
  }
  return bytes;
}

}  // namespace vesk::testing
