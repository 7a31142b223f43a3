// The dispatch layer's steps at attach and detach.
#include "dispatch/startup.h"

#include "dispatch/debug_log.h"
#include "dispatch/driver_loader.h"
#include "platform/platform.h"

namespace vesk {

void StartDispatch() {
  ResetLoadedFlags();
  const int level = ReadDebugSettings();
  // At level 0 neither header line is printed and the clock is not read.
  if (level != 0) {
    const platform::LocalTime now = platform::CurrentLocalTime();
    DebugPrint("\n__VESK32>> opened log level %d at %02d/%02d/%04d %02d:%02d:%02d by process %04X\n", level,
               now.month, now.day, now.year, now.hour, now.minute, now.second,
               static_cast<unsigned>(platform::ProcessId()));
    DebugPrint("__VESK32>> driver version 4.01Beta2\n");
  }
}

void StopDispatch(bool processExiting) {
  // When the process is exiting, closing the log is the only step that runs. Otherwise the drivers
  // are released first, while the log is still open.
  if (!processExiting) ReleaseLoadedDrivers();
  CloseDebugLog();
}

}  // namespace vesk
