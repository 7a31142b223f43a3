// The entries the serial line driver exports, each the work of serial_entries
// behind the exception barrier, with the result it gives when that work throws.
// LkProgramPulse is not among them: the circuit has no programming voltage, so
// EPROM programming fails in the library with its missing-entry result.
#include "common/export_shims.h"
#include "serial_entries.h"
#include "serial_search.h"

namespace entry = vser::entry;
using EntryFaults = entry::EntryFaults;

VESK_DRIVER_ENTRY(LkExtendedStartSession, 3, entry::ExtendedStartSession, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkEndSession, 1, entry::EndSession, VESK_NONE)
VESK_DRIVER_ENTRY(LkValidSession, 1, entry::ValidSession, VESK_NONE)
VESK_DRIVER_ENTRY(LkSetup, 1, entry::Setup, VESK_NO_SESSION)
VESK_DRIVER_ENTRY(LkClose, 1, entry::Close, VESK_NO_SESSION)
VESK_DRIVER_ENTRY(LkPortSetup, 1, entry::PortSetup, VESK_NONE)
VESK_DRIVER_ENTRY(LkTouchReset, 1, entry::TouchReset, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkTouchByte, 2, entry::TouchByte, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkTouchBit, 2, entry::TouchBit, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkBlockStream, 3, entry::BlockStream, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkVantorCom, 3, entry::VantorCom, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkVantorLevel, 4, entry::VantorLevel, VESK_BUS_PORT_FAULT)
VESK_DRIVER_ENTRY(LkGetVersion, 1, entry::GetVersion, VESK_NONE)

// The search family: the library's own pass with runs of many slots (serial_search.h).
VESK_DRIVER_ENTRY(LkFirst, 2, vser::search::First, VESK_NONE)
VESK_DRIVER_ENTRY(LkNext, 2, vser::search::Next, VESK_NONE)
VESK_DRIVER_ENTRY(LkFirstAlarm, 2, vser::search::FirstAlarm, VESK_NONE)
VESK_DRIVER_ENTRY(LkNextAlarm, 2, vser::search::NextAlarm, VESK_NONE)
VESK_DRIVER_ENTRY(LkSearch, 5, vser::search::Search, VESK_NONE)
VESK_DRIVER_ENTRY(LkGetAdapterSpec, 2, entry::GetAdapterSpec, VESK_NONE)

// The driver's diagnostic entries (vser32.h), behind the same barrier.
VESK_DRIVER_EXPORT int VSER_API VserLastError(int port, char* buffer, int size) {
  return vdrv::Guarded<EntryFaults, int>(VESK_BUS_PORT_FAULT, [&] { return entry::LastError(port, buffer, size); });
}
VESK_DRIVER_EXPORT int VSER_API VserGetCounters(int port, VserCounters* counters) {
  return vdrv::Guarded<EntryFaults, int>(VESK_BUS_PORT_FAULT, [&] { return entry::GetCounters(port, counters); });
}
VESK_DRIVER_EXPORT int VSER_API VserGetLineStatus(int port, VserLineStatus* status) {
  return vdrv::Guarded<EntryFaults, int>(VESK_BUS_PORT_FAULT, [&] { return entry::GetLineStatus(port, status); });
}
VESK_DRIVER_EXPORT int VSER_API VserResetCounters(int port) {
  return vdrv::Guarded<EntryFaults, int>(VESK_BUS_PORT_FAULT, [&] { return entry::ResetCounters(port); });
}
