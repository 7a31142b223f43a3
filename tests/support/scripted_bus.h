// A fresh library with the scripted test driver loaded on one port type, for one
// test. Start() gives the test a settings store of its own, runs the library's
// process detach and attach so that no state of an earlier test remains, points
// TYPEn at the chosen driver variant and starts a session; the driver's script and
// call log are then in the test's hands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/state_buffer.h"
#include "platform/platform.h"

namespace vesk::testing {

enum class ScriptedVariant { Full, NoAdapterSpec, NoBlockStream, NoVantorCom, OwnBlockIO };

// Full path of a driver built into VESK_TEST_BIN_DIR, from its base name
// ("vesk_scripted" gives .../libvesk_scripted.so or ...\VESK_SCRIPTED.DLL).
std::string BuiltDriverPath(const std::string& baseName);
std::string ScriptedDriverBaseName(ScriptedVariant variant);

// A path in VESK_TEST_WORK_DIR named after the running test, with the suffix.
std::string TestWorkPath(const std::string& suffix);

// One logged driver call: the entry name and its arguments (session first).
struct DriverCall {
  std::string name;
  std::vector<long> args;
};

using Rom = std::array<std::uint8_t, 8>;
// A ROM number with a valid CRC-8 in byte 7 made from the family code and serial.
Rom MakeRom(std::uint8_t family, std::uint64_t serial);

class ScriptedBus {
 public:
  struct Options {
    ScriptedVariant variant = ScriptedVariant::NoBlockStream;
    int portType = 7;
    int portNumber = 2;
    int debugLevel = 0;  // above 0: "DebugLevel" and "DebugFile" (DebugLogPath()) are set
  };

  ScriptedBus() = default;
  ~ScriptedBus();
  ScriptedBus(const ScriptedBus&) = delete;
  ScriptedBus& operator=(const ScriptedBus&) = delete;

  // False (with a test failure added) when the driver or the session cannot be had.
  bool Start(const Options& options);
  bool Start() { return Start(Options{}); }

  int session() const { return session_; }
  // A zero-filled buffer with room for program jobs.
  unsigned char* stateBuffer() { return stateBuffer_.data(); }
  PortStateBlock block() { return GetPortBlock(session_, stateBuffer_.data()); }
  const std::string& DebugLogPath() const { return debugLogPath_; }
  std::string ReadDebugLog() const;

  // Script.
  void QueueResets(const std::vector<short>& results);
  void QueueBits(const std::vector<short>& results);
  void QueueBytes(const std::vector<short>& results);
  void QueueVantorCom(const std::vector<short>& results);
  void SetValidSession(short result);
  void SetPortSetup(short result);
  void SetSpeed(int speed);
  int Speed();
  void AddDevice(const Rom& rom, bool alarmed = false);
  void ClearDevices();

  // Log.
  std::vector<DriverCall> Calls();
  void ClearLog();
  int Count(const std::string& entry);
  // Every byte the library sent through LkTouchByte or a block entry, in order.
  std::vector<int> BytesSent();

 private:
  void* Control(const char* name);

  platform::LibraryHandle driver_ = nullptr;
  int session_ = 0;
  std::vector<unsigned char> stateBuffer_;
  std::string debugLogPath_;
  bool attached_ = false;
};

}  // namespace vesk::testing
