// What happens when the library is attached to a process and detached from it.
#include "dispatch/debug_log.h"
#include "dispatch/driver_loader.h"
#include "fs/page_cache.h"
#include "platform/platform.h"

namespace vesk {

// Steps of other subsystems run first at attach: the page cache is emptied.
void OnProcessAttach() {
  fs::ResetPageCache();
  ResetLoadedFlags();
  const int level = ReadDebugSettings();
  if (level != 0) {
    const platform::LocalTime now = platform::CurrentLocalTime();
    DebugPrint("\n__VESK32>> opened log level %d at %02d/%02d/%04d %02d:%02d:%02d by process %04X\n", level,
               now.month, now.day, now.year, now.hour, now.minute, now.second,
               static_cast<unsigned>(platform::ProcessId()));
    DebugPrint("__VESK32>> driver version 4.01Beta2\n");
  }
}

void OnProcessDetach(bool processExiting) {
  // At process exit the drivers may already be gone: release nothing then.
  if (!processExiting) ReleaseLoadedDrivers();
  CloseDebugLog();
}

}  // namespace vesk
