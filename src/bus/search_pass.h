// One pass of the bus's bit-by-bit search, apart from how its slots reach the line.
//
// The pass (the state buffer's rules, the discrepancies, the CRC check, what a
// failed pass clears) is the same for every port driver; only the line side
// differs: the library's generic search sends each slot as its own LkTouchBit,
// while a driver with a slower round trip may send many slots in one run. Both
// give the pass the same answers in the same order, so both give the same results
// and leave the same search state.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"

namespace vesk {

inline constexpr int kSearchRomBits = 64;

// Bit `position` (1..64, least significant bit of byte 0 first) of a ROM number.
inline bool SearchRomBit(const std::uint8_t* rom, int position) {
  const int index = position - 1;
  return (rom[index / 8] >> (index % 8)) & 1;
}

// The bus side of a search pass. The pass calls, in this order: SessionValid and
// PortReady; Reset when the pass resets the bus; Begin; then Step for each bit
// position from 1 on until a step fails, a position has no device, or position
// 64 is written; then PassDone, unless the pass ended at one of the first checks
// or at a reset without presence.
class SearchLine {
 public:
  virtual ~SearchLine() = default;

  virtual bool SessionValid() = 0;
  virtual bool PortReady() = 0;
  // The reset result, as LkTouchReset gives it.
  virtual short Reset() = 0;
  // Sends the search command byte and reads the two slots of position 1. `block`
  // holds the search position the pass starts from (its ROM number is the path
  // of the previous pass); `afterReset`: the pass reset the bus before the
  // command. The pair read (first slot in bit 1, second in bit 0), or -1 when an
  // exchange failed.
  virtual int Begin(std::uint8_t command, const PortStateBlock& block, bool afterReset) = 0;
  // Writes the direction taken at `position`, then, below position 64, reads the
  // two slots of position + 1: that pair, 0 after position 64, kDirectionFailed
  // when the direction was not written, or kPairFailed when the direction was
  // written and reading the next pair failed.
  virtual int Step(int position, bool direction) = 0;
  static constexpr int kDirectionFailed = -1;
  static constexpr int kPairFailed = -2;
  // The pass is over with `result` (1: a device was found, its ROM number in
  // `block`).
  virtual void PassDone(const PortStateBlock& block, short resetBus, short command, short result) {
    (void)block, (void)resetBus, (void)command, (void)result;
  }
};

// One search pass. Results: 1 a device was found (its ROM number is stored); 0 no
// device, the end of the enumeration, a failed pass, or a reset without presence;
// -200 no PortStateBlock, null buffer or invalid session; -1 port not ready.
// A failed pass (no device at a position, CRC-8 mismatch, family code 0, or a
// failed exchange) clears the search position; a reset without presence clears
// only the last discrepancy.
short SearchPass(std::int32_t session, std::uint8_t* stateBuffer, short resetState, short resetBus, short command,
                 SearchLine& line);
// Clears the search position, then runs a pass from the start with a bus reset.
short SearchFromStart(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command, SearchLine& line);

}  // namespace vesk
