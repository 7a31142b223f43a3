// Each subsystem's process-wide state, reset at every attach. A subsystem that
// keeps such state adds its reset here, one line, in the order of the layers;
// nothing else resets it (the tests attach the library as a process does).
#include "bus/read_ahead.h"
#include "bus/selection.h"
#include "fs/core/page_cache.h"
#include "library/composition.h"

namespace vesk {

void ResetSubsystemsAtAttach() {
  // Bus layer: the device whose overdrive selection by LkAccess failed last.
  ClearFailedOverdriveRecord();
  // Bus layer: the packet streams' plans and frames read ahead.
  generic::ResetReadAhead();
  // File system: the page cache.
  fs::ResetPageCache();
}

}  // namespace vesk
