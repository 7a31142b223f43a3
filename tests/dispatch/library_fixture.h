// A library started afresh with settings of the test's own, for the tests of the
// loader, the session starts, the log and the default port.
#pragma once

#include <string>

namespace vesk::testing {

class LibraryWithSettings {
 public:
  // Gives the test an empty settings store and detaches the library.
  LibraryWithSettings();
  ~LibraryWithSettings();
  void Set(const char* name, const std::string& value);
  void SetDword(const char* name, unsigned value);
  // Points "DebugLevel" and "DebugFile" at a log of the test's own.
  void EnableLog(int level);
  // Runs the library's process attach with the settings made so far.
  void Attach();
  std::string LogPath() const { return logPath_; }
  std::string ReadLog() const;

 private:
  std::string logPath_;
  bool attached_ = false;
};

}  // namespace vesk::testing
