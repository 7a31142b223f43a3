// The library as a benchmark program starts it: a settings file of the program's
// own in the build's bench-work folder naming one driver for one port type, then
// the library's process attach and a session on the port.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "dispatch/vesk32.h"
#include "platform/platform.h"

namespace vesk::bench {

// The session handle, or the negative result of the session start.
inline int StartLibrary(const char* programName, int portType, int portNumber, const char* driverPath) {
  const std::string work = VESK_BENCH_WORK_DIR;
  const std::string settings = work + "/" + programName + ".reg";
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
                          << "\"TYPE" << portType << "\"=\"" << driverPath << "\"\n";
  setenv("VESK32_REGISTRY", settings.c_str(), 1);
  // The simulator's default bus keeps its state here, never in the user's folder.
  setenv("VSIM32_STATE_DIR", work.c_str(), 1);
  vesk::OnProcessAttach();
  return LkExtendedStartSession(static_cast<short>(portNumber), static_cast<short>(portType), nullptr);
}

}  // namespace vesk::bench
