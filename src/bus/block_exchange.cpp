/*
 * Exchanges a block with the bus in place, byte by byte. BlockIO adds a reset in front and passes
 * the bytes to the dispatched LkBlockStream, which may be a port driver's own entry instead of
 * BlockStream.
 */
#include "bus/block_exchange.h"

namespace vesk::generic {

namespace {

bool LengthAllowed(short length) { return length >= 0 && length <= kMaxBlockLength; }
}  // namespace

short VESK_API BlockStream(int session, unsigned char* block, short length) {
  if (!LengthAllowed(length)) return VESK_BUS_BLOCK_TOO_LONG;
  if (LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_BUS_PORT_FAULT;
  // Tested after session and port, so their errors come first; a null block of length 0 passes and
  // returns 0.
  if (length > 0 && block == nullptr) return VESK_NO_SESSION;
  for (short i = 0; i < length; ++i) {
    const short seen = LkTouchByte(session, block[i]);
    // A failed exchange must not come back as a block of 0xFF reported as read.
    if (seen < 0) return seen;
    block[i] = static_cast<unsigned char>(seen & 0xFF);
  }
  return length;
}

short VESK_API BlockIO(int session, unsigned char* block, short length) {
  // Checked before the reset, so a refused length leaves the bus untouched.
  if (!LengthAllowed(length)) return VESK_BUS_BLOCK_TOO_LONG;
  const short reset = LkTouchReset(session);
  if (reset == VESK_RESET_PORT_FAULT) return VESK_BUS_PORT_FAULT;
  if (reset < 0) return reset;
  if (reset != VESK_RESET_PRESENCE && reset != VESK_RESET_ALARM_PRESENCE) return VESK_BUS_CHECK_FAILED;
  return LkBlockStream(session, block, length);
}

}  // namespace vesk::generic
