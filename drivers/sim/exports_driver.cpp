// The port driver entries the simulator exports, each the work of driver_entries
// behind the exception barrier, with the result it gives when that work throws.
#include "common/export_shims.h"
#include "driver_entries.h"
#include "entry_guard.h"

using EntryFaults = vsim::EntryFaults;

namespace entry = vsim::entry;

VESK_DRIVER_ENTRY(LkExtendedStartSession, 3, entry::ExtendedStartSession, entry::kStartBusFailed)
VESK_DRIVER_ENTRY(LkEndSession, 1, entry::EndSession, 0)
VESK_DRIVER_ENTRY(LkValidSession, 1, entry::ValidSession, 0)
VESK_DRIVER_ENTRY(LkSetup, 1, entry::Setup, entry::kNoSession)
VESK_DRIVER_ENTRY(LkClose, 1, entry::Close, 0)
VESK_DRIVER_ENTRY(LkPortSetup, 1, entry::PortSetup, 0)
VESK_DRIVER_ENTRY(LkTouchReset, 1, entry::TouchReset, entry::kNoSession)
VESK_DRIVER_ENTRY(LkTouchByte, 2, entry::TouchByte, entry::kNoSession)
VESK_DRIVER_ENTRY(LkTouchBit, 2, entry::TouchBit, entry::kNoSession)
VESK_DRIVER_ENTRY(LkProgramPulse, 1, entry::ProgramPulse, entry::kNoSession)
VESK_DRIVER_ENTRY(LkVantorCom, 3, entry::VantorCom, entry::kNoSession)
VESK_DRIVER_ENTRY(LkVantorLevel, 4, entry::VantorLevel, entry::kNoSession)
VESK_DRIVER_ENTRY(LkGetVersion, 1, entry::GetVersion, 0)
VESK_DRIVER_ENTRY(LkGetAdapterSpec, 2, entry::GetAdapterSpec, 0)
