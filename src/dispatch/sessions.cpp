// Session starts and the driver version: the exports that load a type's driver.
#include "dispatch/driver_loader.h"
#include "dispatch/driver_table.h"
#include "dispatch/session_starts.h"
#include "dispatch/vesk32.h"

using namespace vesk;

extern "C" {

VESK_EXPORT int VESK_API LkStartSession(short portDescriptor) {
  const int type = (portDescriptor & 0xF0) >> 4;
  if (!EnsureLoaded(type) || Entry<Slot::LkExtendedStartSession>(type) == nullptr) return VESK_BUS_PORT_FAULT;
  // Through the export, so that a session started here is set to normal speed too.
  return LkExtendedStartSession(static_cast<short>(portDescriptor & 0x0F), static_cast<short>(type), nullptr);
}

VESK_EXPORT int VESK_API LkExtendedStartSession(short portNumber, short portType, int* sessionOptions) {
  const int type = portType & 0x0F;
  if (!EnsureLoaded(type)) return VESK_BUS_NOT_LOADED;
  const auto start = Entry<Slot::LkExtendedStartSession>(type);
  if (start == nullptr) return VESK_BUS_NOT_LOADED;
  const int session = start(portNumber, static_cast<short>(type), sessionOptions);
  const int options = sessionOptions != nullptr ? *sessionOptions : 0;
  // The speed call goes only to a handle the driver gave as valid for this port
  // type: a negative handle such as -201 would carry another type in bits 4..7.
  const bool started = session >= 0 && PortTypeOf(session) == type;
  // The driver may have taken its bus afresh: what was read before this start is
  // no ground for a change to the device any more (session_starts.h).
  if (started) NoteSessionStart(session);
  if ((options & VESK_OPTION_KEEP_SPEED) == 0 && started) LkVantorCom(session, 0, 0);
  return session;
}

VESK_EXPORT short VESK_API LkGetTypeVersion(short portType, char* buffer) {
  const int type = portType & 0x0F;
  if (!EnsureLoaded(type)) return VESK_BUS_NOT_LOADED;
  const auto version = Entry<Slot::LkGetVersion>(type);
  return version != nullptr ? version(buffer) : static_cast<short>(VESK_BUS_NOT_LOADED);
}

}  // extern "C"
