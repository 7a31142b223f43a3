// The block entries of the build variant vsim32b: the driver's own LkBlockIO and
// LkBlockStream, which the library then uses instead of its generic ones.
#include "common/export_shims.h"
#include "driver_entries.h"
#include "entry_guard.h"

using EntryFaults = vsim::EntryFaults;

VESK_DRIVER_ENTRY(LkBlockStream, 3, vsim::entry::BlockStream, VESK_NO_SESSION)
VESK_DRIVER_ENTRY(LkBlockIO, 3, vsim::entry::BlockIO, VESK_NO_SESSION)
