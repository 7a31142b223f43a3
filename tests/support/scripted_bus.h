// A fresh library (fresh_library.h) with the scripted test driver loaded on one
// port type, for one test; the driver's script and call log are in the test's
// hands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fresh_library.h"

namespace vesk::testing {

enum class ScriptedVariant { Full, NoAdapterSpec, NoBlockStream, NoVantorCom, OwnBlockIO };

std::string ScriptedDriverBaseName(ScriptedVariant variant);

// One logged driver call: the entry name and its arguments (session first).
struct DriverCall {
  std::string name;
  std::vector<long> args;
};

using Rom = std::array<std::uint8_t, 8>;
// A ROM number with a valid CRC-8 in byte 7 made from the family code and serial.
Rom MakeRom(std::uint8_t family, std::uint64_t serial);

class ScriptedBus : public FreshLibrary {
 public:
  struct Options {
    ScriptedVariant variant = ScriptedVariant::NoBlockStream;
    int portType = 7;
    int portNumber = 2;
    int debugLevel = 0;  // above 0: "DebugLevel" and "DebugFile" (DebugLogPath()) are set
  };

  // False (with a test failure added) when the driver or the session cannot be had.
  bool Start(const Options& options);
  bool Start() { return Start(Options{}); }

  // Script.
  void QueueResets(const std::vector<short>& results);
  void QueueBits(const std::vector<short>& results);
  void QueueBytes(const std::vector<short>& results);
  void QueueVantorCom(const std::vector<short>& results);
  void SetValidSession(short result);
  void SetPortSetup(short result);
  void SetStartResult(int handle);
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

 protected:
  void BeforeSession() override;

 private:
  void* Control(const char* name) const { return DriverEntry(name); }
};

}  // namespace vesk::testing
