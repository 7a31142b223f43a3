// The port driver entries the simulator exports; each forwards to driver_entries.
#include "driver_entries.h"
#include "driver_export.h"

VESK_DRIVER_EXPORT int VESK_API LkExtendedStartSession(short portNumber, short portType, int* options) {
  return vsim::entry::ExtendedStartSession(portNumber, portType, options);
}
VESK_DRIVER_EXPORT short VESK_API LkEndSession(int session) { return vsim::entry::EndSession(session); }
VESK_DRIVER_EXPORT short VESK_API LkValidSession(int session) { return vsim::entry::ValidSession(session); }
VESK_DRIVER_EXPORT short VESK_API LkSetup(int session) { return vsim::entry::Setup(session); }
VESK_DRIVER_EXPORT short VESK_API LkClose(int session) { return vsim::entry::Close(session); }
VESK_DRIVER_EXPORT short VESK_API LkPortSetup(int session) { return vsim::entry::PortSetup(session); }
VESK_DRIVER_EXPORT short VESK_API LkTouchReset(int session) { return vsim::entry::TouchReset(session); }
VESK_DRIVER_EXPORT short VESK_API LkTouchByte(int session, short byteValue) {
  return vsim::entry::TouchByte(session, byteValue);
}
VESK_DRIVER_EXPORT short VESK_API LkTouchBit(int session, short bitValue) {
  return vsim::entry::TouchBit(session, bitValue);
}
VESK_DRIVER_EXPORT short VESK_API LkProgramPulse(int session) { return vsim::entry::ProgramPulse(session); }
VESK_DRIVER_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed) {
  return vsim::entry::VantorCom(session, operation, speed);
}
VESK_DRIVER_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime) {
  return vsim::entry::VantorLevel(session, operation, level, prime);
}
VESK_DRIVER_EXPORT short VESK_API LkGetVersion(char* buffer) { return vsim::entry::GetVersion(buffer); }
VESK_DRIVER_EXPORT short VESK_API LkGetAdapterSpec(int session, char* buffer) {
  return vsim::entry::GetAdapterSpec(session, buffer);
}
