// LkSearchState: saves or restores a port's search position.
//
// Restoring a position makes its ROM number the current device, as LkRom setting
// one does: the directory listing starts over, the device's read stream ends, and
// a port that selects at overdrive automatically goes back to normal speed (the
// device restored has not been selected at overdrive yet).
#include <cstring>

#include "bus/search.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"

using namespace vesk;

extern "C" VESK_EXPORT short VESK_API LkSearchState(int session, unsigned char* stateBuffer, short direction,
                                                    unsigned char* record) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || record == nullptr) return VESK_NONE;
  if (direction != 0) {
    std::memcpy(record + layout::kSearchStateRom, block.rom(), 8);
    record[layout::kSearchStateLastDiscrepancy] = block.lastDiscrepancy();
    record[layout::kSearchStateLastFamilyDiscrepancy] = block.lastFamilyDiscrepancy();
    record[layout::kSearchStateLastDevice] = block.lastDevice();
  } else {
    std::memcpy(block.rom(), record + layout::kSearchStateRom, 8);
    block.setLastDiscrepancy(record[layout::kSearchStateLastDiscrepancy]);
    block.setLastFamilyDiscrepancy(record[layout::kSearchStateLastFamilyDiscrepancy]);
    block.setLastDevice(record[layout::kSearchStateLastDevice]);
    block.setListingPosition(0);
    block.endReadStream();
    if (block.autoOverdrive() != 0) LeaveOverdrive(session);
  }
  return VESK_OK;
}
