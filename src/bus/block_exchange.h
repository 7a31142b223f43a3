// The library's own block exchange, installed for drivers without LkBlockStream or
// LkBlockIO. A block is sent byte by byte and each byte is replaced in place by the
// byte seen on the line.
#pragma once

#include "dispatch/vesk32.h"

namespace vesk {

// Longest block either routine accepts.
inline constexpr short kMaxBlockLength = VESK_MAX_BLOCK;

namespace generic {

// The exchange alone. Results: the length; -8 for a length above 1024 or below 0;
// -200 for an invalid session or a null block (with a length above 0); -1 when the
// port is not ready; a negative LkTouchByte result ends the exchange and is
// returned as it is (the bytes after it are left unsent and unchanged).
short VESK_API BlockStream(int session, unsigned char* block, short length);
// A reset, then LkBlockStream through the dispatch. Results: those of the stream;
// -8 as above; -1 for a reset result of 4; -7 for any other reset result that is
// neither 1 nor 2 and not negative; a negative reset result as it is.
short VESK_API BlockIO(int session, unsigned char* block, short length);

}  // namespace generic
}  // namespace vesk
