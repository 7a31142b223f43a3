// The exported LkFirst, LkNext, LkFirstAlarm and LkNextAlarm. Before forwarding to
// the slot (the driver's entry or the generic search) they claim the port's block
// and, when the port selects devices at overdrive automatically, bring the port
// back to normal speed so that every search runs at normal speed.
#include "bus/search.h"
#include "dispatch/driver_table.h"
#include "dispatch/state_buffer.h"

namespace {


// A driver's own search cannot write the library's debug log: its passes are
// logged here, as the generic search logs its own. (A driver's pass that ended at
// a reset without presence is logged too; the generic one logs nothing then.)
template <vesk::Slot S>
short ForwardSearch(int session, unsigned char* stateBuffer, vesk::SlotFunction<S> generic, std::uint8_t command) {
  // A missing buffer is answered as such; there is nothing to claim in it.
  if (stateBuffer == nullptr) return VESK_NO_SESSION;
  const vesk::PortStateBlock block = vesk::GetPortBlock(session, stateBuffer);
  const auto entry = vesk::Entry<S>(vesk::PortTypeOf(session));
  if (entry == nullptr || !block) return VESK_BUS_NOT_LOADED;
  if (block.autoOverdrive() != 0) vesk::LeaveOverdrive(session);
  const short result = entry(session, stateBuffer);
  if (entry != generic && result >= 0) vesk::LogSearchPass(session, block, 1, command, result);
  return result;
}

}  // namespace

extern "C" {

VESK_EXPORT short VESK_API LkFirst(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkFirst>(session, stateBuffer, &vesk::generic::First, vesk::kSearchAllCommand);
}

VESK_EXPORT short VESK_API LkNext(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkNext>(session, stateBuffer, &vesk::generic::Next, vesk::kSearchAllCommand);
}

VESK_EXPORT short VESK_API LkFirstAlarm(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkFirstAlarm>(session, stateBuffer, &vesk::generic::FirstAlarm, vesk::kSearchAlarmCommand);
}

VESK_EXPORT short VESK_API LkNextAlarm(int session, unsigned char* stateBuffer) {
  return ForwardSearch<vesk::Slot::LkNextAlarm>(session, stateBuffer, &vesk::generic::NextAlarm, vesk::kSearchAlarmCommand);
}

}  // extern "C"
