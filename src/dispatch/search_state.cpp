// LkSearchState: saves or restores a port's search position.
#include <cstring>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"

using namespace vesk;

extern "C" VESK_EXPORT short VESK_API LkSearchState(int session, unsigned char* stateBuffer, short direction,
                                                    unsigned char* record) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || record == nullptr) return 0;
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
    // Restoring the position changes the current device, and every change of the
    // current device starts the directory listing over.
    block.setListingPosition(0);
  }
  return 1;
}
