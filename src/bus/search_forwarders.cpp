// The exported LkFirst, LkNext, LkFirstAlarm and LkNextAlarm. Before forwarding to
// the slot (the driver's entry or the generic search) they claim the port's block
// and, when the port selects devices at overdrive automatically, bring the port
// back to normal speed so that every search runs at normal speed.
#include "bus/search.h"
#include "dispatch/driver_table.h"
#include "dispatch/state_buffer.h"

namespace {


template <vesk::Slot S>
short ForwardSearch(int session, unsigned char* stateBuffer) {
  // A missing buffer is answered as such; there is nothing to claim in it.
  if (stateBuffer == nullptr) return VESK_NO_SESSION;
  const vesk::PortStateBlock block = vesk::GetPortBlock(session, stateBuffer);
  const auto entry = vesk::Entry<S>(vesk::PortTypeOf(session));
  if (entry == nullptr || !block) return VESK_BUS_NOT_LOADED;
  if (block.autoOverdrive() != 0) vesk::LeaveOverdrive(session);
  return entry(session, stateBuffer);
}

}  // namespace

extern "C" {

VESK_EXPORT short VESK_API LkFirst(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkFirst>(session, stateBuffer);
}

VESK_EXPORT short VESK_API LkNext(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkNext>(session, stateBuffer);
}

VESK_EXPORT short VESK_API LkFirstAlarm(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkFirstAlarm>(session, stateBuffer);
}

VESK_EXPORT short VESK_API LkNextAlarm(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkNextAlarm>(session, stateBuffer);
}

}  // extern "C"
