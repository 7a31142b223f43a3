// The block entries of the build variant vsim32b: the driver's own LkBlockIO and
// LkBlockStream, which the library then uses instead of its generic ones.
#include "driver_entries.h"
#include "driver_export.h"

VESK_DRIVER_EXPORT short VESK_API LkBlockStream(int session, unsigned char* block, short length) {
  return vsim::entry::BlockStream(session, block, length);
}
VESK_DRIVER_EXPORT short VESK_API LkBlockIO(int session, unsigned char* block, short length) {
  return vsim::entry::BlockIO(session, block, length);
}
