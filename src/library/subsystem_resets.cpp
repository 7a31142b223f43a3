// Each subsystem's process-wide state, reset at every attach. A subsystem that
// keeps such state adds its reset here, one line, in the order of the layers;
// nothing else resets it (the tests attach the library as a process does).
#include "bus/selection.h"
#include "fs/core/page_cache.h"
#include "library/composition.h"

namespace vesk {

void ResetSubsystemsAtAttach() {
  // Bus layer: the device whose overdrive selection by LkAccess failed last.
  ClearFailedOverdriveRecord();
  // File system: the page cache.
  fs::ResetPageCache();
}

}  // namespace vesk
