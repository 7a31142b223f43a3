// A library without any state of an earlier test, with one port driver on one port
// type and a session on it. Start() gives the test a settings store of its own
// (POSIX: a settings file in VESK_TEST_WORK_DIR named after the test; Windows: the
// prefix's registry key, emptied first), runs the library's process detach and
// attach, points TYPEn at the driver and starts the session. The destructor
// detaches again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dispatch/state_buffer.h"
#include "platform/platform.h"

namespace vesk::testing {

// Full path of a driver built into VESK_TEST_BIN_DIR, from its base name
// ("vsim32" gives .../libvsim32.so or ...\VSIM32.DLL).
std::string BuiltDriverPath(const std::string& baseName);

// A path in VESK_TEST_WORK_DIR named after the running test, with the suffix.
std::string TestWorkPath(const std::string& suffix);

class FreshLibrary {
 public:
  struct Settings {
    std::string driverPath;
    int portType = 7;
    int portNumber = 2;
    int debugLevel = 0;  // above 0: "DebugLevel" and "DebugFile" (DebugLogPath()) are set
  };

  FreshLibrary() = default;
  virtual ~FreshLibrary();
  FreshLibrary(const FreshLibrary&) = delete;
  FreshLibrary& operator=(const FreshLibrary&) = delete;

  // False (with a test failure added) when the driver or the session cannot be had.
  bool StartLibrary(const Settings& settings);

  // Ends the session, runs `between` (what other programs do while no session of
  // this one is open), and starts a new session on the same port, keeping the state
  // buffer, as an application that starts a session around every call does.
  bool RestartSession(const std::function<void()>& between = {});

  int session() const { return session_; }
  int portNumber() const { return portNumber_; }
  // A zero-filled buffer with room for program jobs.
  unsigned char* stateBuffer() { return stateBuffer_.data(); }
  PortStateBlock block() { return GetPortBlock(session_, stateBuffer_.data()); }
  const std::string& DebugLogPath() const { return debugLogPath_; }
  std::string ReadDebugLog() const;

  // An entry of the loaded driver; a missing one fails the test and aborts.
  void* DriverEntry(const char* name) const;

 protected:
  // Runs after the test has loaded the driver and before the session starts.
  virtual void BeforeSession() {}

 private:
  platform::LibraryHandle driver_ = nullptr;
  int session_ = 0;
  int portNumber_ = 0;
  int portType_ = 0;
  std::vector<unsigned char> stateBuffer_;
  std::string debugLogPath_;
  bool attached_ = false;
};

}  // namespace vesk::testing
