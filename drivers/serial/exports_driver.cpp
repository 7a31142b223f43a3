// The entries the serial line driver exports; each forwards to serial_entries.
// LkProgramPulse is not among them: the circuit has no programming voltage, so
// EPROM programming fails in the library with its missing-entry result.
#include "driver_export.h"
#include "serial_entries.h"

VESK_DRIVER_EXPORT int VESK_API LkExtendedStartSession(short portNumber, short portType, int* options) {
  return vser::entry::ExtendedStartSession(portNumber, portType, options);
}
VESK_DRIVER_EXPORT short VESK_API LkEndSession(int session) { return vser::entry::EndSession(session); }
VESK_DRIVER_EXPORT short VESK_API LkValidSession(int session) { return vser::entry::ValidSession(session); }
VESK_DRIVER_EXPORT short VESK_API LkSetup(int session) { return vser::entry::Setup(session); }
VESK_DRIVER_EXPORT short VESK_API LkClose(int session) { return vser::entry::Close(session); }
VESK_DRIVER_EXPORT short VESK_API LkPortSetup(int session) { return vser::entry::PortSetup(session); }
VESK_DRIVER_EXPORT short VESK_API LkTouchReset(int session) { return vser::entry::TouchReset(session); }
VESK_DRIVER_EXPORT short VESK_API LkTouchByte(int session, short byteValue) {
  return vser::entry::TouchByte(session, byteValue);
}
VESK_DRIVER_EXPORT short VESK_API LkTouchBit(int session, short bitValue) {
  return vser::entry::TouchBit(session, bitValue);
}
VESK_DRIVER_EXPORT short VESK_API LkBlockStream(int session, unsigned char* block, short length) {
  return vser::entry::BlockStream(session, block, length);
}
VESK_DRIVER_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed) {
  return vser::entry::VantorCom(session, operation, speed);
}
VESK_DRIVER_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime) {
  return vser::entry::VantorLevel(session, operation, level, prime);
}
VESK_DRIVER_EXPORT short VESK_API LkGetVersion(char* buffer) { return vser::entry::GetVersion(buffer); }
VESK_DRIVER_EXPORT short VESK_API LkGetAdapterSpec(int session, char* buffer) {
  return vser::entry::GetAdapterSpec(session, buffer);
}

VESK_DRIVER_EXPORT int VSER_API VserLastError(int port, char* buffer, int size) {
  return vser::entry::LastError(port, buffer, size);
}
VESK_DRIVER_EXPORT int VSER_API VserGetCounters(int port, VserCounters* counters) {
  return vser::entry::GetCounters(port, counters);
}
VESK_DRIVER_EXPORT int VSER_API VserResetCounters(int port) { return vser::entry::ResetCounters(port); }
