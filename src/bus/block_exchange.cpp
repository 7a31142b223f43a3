#include "bus/block_exchange.h"

namespace vesk::generic {

namespace {
constexpr short kTooLong = -8;
constexpr short kNoBuffer = -200;
constexpr short kPortNotReady = -1;
constexpr short kNoDevice = -7;
constexpr short kResetPortFault = 4;

bool LengthAllowed(short length) { return length >= 0 && length <= kMaxBlockLength; }
}  // namespace

short VESK_API BlockStream(int session, unsigned char* block, short length) {
  if (!LengthAllowed(length)) return kTooLong;
  if (LkValidSession(session) != 1) return kNoBuffer;
  if (LkPortSetup(session) != 1) return kPortNotReady;
  if (length > 0 && block == nullptr) return kNoBuffer;
  for (short i = 0; i < length; ++i) {
    const short seen = LkTouchByte(session, block[i]);
    // A failed exchange must not come back as a block of 0xFF reported as read.
    if (seen < 0) return seen;
    block[i] = static_cast<unsigned char>(seen & 0xFF);
  }
  return length;
}

short VESK_API BlockIO(int session, unsigned char* block, short length) {
  if (!LengthAllowed(length)) return kTooLong;
  const short reset = LkTouchReset(session);
  if (reset == kResetPortFault) return kPortNotReady;
  if (reset < 0) return reset;
  if (reset != 1 && reset != 2) return kNoDevice;
  return LkBlockStream(session, block, length);
}

}  // namespace vesk::generic
