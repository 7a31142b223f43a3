// A port driver that does nothing: every entry answers at once. It lets the
// dispatch benchmark measure the library's own cost of a forwarded call.
#include "driver_export.h"

VESK_DRIVER_EXPORT short VESK_API LkSetup(int) { return 1; }
VESK_DRIVER_EXPORT short VESK_API LkTouchByte(int, short value) { return value; }
VESK_DRIVER_EXPORT short VESK_API LkTouchReset(int) { return 1; }
VESK_DRIVER_EXPORT short VESK_API LkTouchBit(int, short value) { return value; }
VESK_DRIVER_EXPORT short VESK_API LkClose(int) { return 1; }
VESK_DRIVER_EXPORT int VESK_API LkExtendedStartSession(short port, short type, int*) { return (type << 4) | port; }
VESK_DRIVER_EXPORT short VESK_API LkEndSession(int) { return 1; }
VESK_DRIVER_EXPORT short VESK_API LkValidSession(int) { return 1; }
VESK_DRIVER_EXPORT short VESK_API LkGetVersion(char* buffer) {
  if (buffer != nullptr) buffer[0] = '\0';
  return 1;
}
VESK_DRIVER_EXPORT short VESK_API LkPortSetup(int) { return 1; }
VESK_DRIVER_EXPORT short VESK_API LkGetAdapterSpec(int, char*) { return 1; }
