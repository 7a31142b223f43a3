/*
 * Answers port calls from a borrowed bit string instead of a real line. LineFuzzFeed points a
 * file-wide cursor at the buffer, and touches and resets then draw bits from it in call order, so
 * the same input and calls give the same answers. The buffer is not copied and must outlive the
 * calls that read it.
 */
#include "fuzz/line_driver/line_driver.h"

#include <cstdio>
#include <cstring>

#include "driver_export.h"

namespace {

constexpr int kHandle = 0;  // port 0, port type 0

const std::uint8_t* g_bits = nullptr;
std::size_t g_bitCount = 0;
std::size_t g_next = 0;
bool g_overdrive = false;
bool g_levelHeld = false;

// Past the end it returns true and leaves the cursor alone. Bit 10, for example, is bit 2 of byte
// 1.
bool NextBit() {
  if (g_next >= g_bitCount) return true;
  const bool bit = (g_bits[g_next / 8] >> (g_next % 8)) & 1;
  ++g_next;
  return bit;
}

// NextBit stands first so that a slot uses up an input bit even when the master sends 0; the other
// way round, && would skip it and shift every later answer.
bool Slot(bool master) { return NextBit() && master; }

bool Valid(int session) { return session == kHandle; }

}  // namespace

VESK_DRIVER_EXPORT void LineFuzzFeed(const std::uint8_t* bits, std::size_t length) {
  g_bits = bits;
  g_bitCount = bits == nullptr ? 0 : length * 8;
  g_next = 0;
  g_overdrive = false;
  g_levelHeld = false;
}

// The valid handle is 0, so a refusal has to be negative.
VESK_DRIVER_EXPORT int VESK_API LkExtendedStartSession(short portNumber, short portType, int*) {
  return portNumber == 0 && portType == 0 ? kHandle : -2;
}
VESK_DRIVER_EXPORT short VESK_API LkEndSession(int session) { return Valid(session) ? 1 : 0; }
VESK_DRIVER_EXPORT short VESK_API LkValidSession(int session) { return Valid(session) ? 1 : 0; }
VESK_DRIVER_EXPORT short VESK_API LkSetup(int session) { return Valid(session) ? 1 : -1; }
VESK_DRIVER_EXPORT short VESK_API LkClose(int session) { return Valid(session) ? 1 : -1; }
VESK_DRIVER_EXPORT short VESK_API LkPortSetup(int session) { return Valid(session) ? 1 : 0; }

VESK_DRIVER_EXPORT short VESK_API LkTouchReset(int session) {
  if (!Valid(session)) return -1;
  // A reset takes two bits. A single bit left over is dropped, so that no later slot reads it.
  if (g_next + 2 > g_bitCount) {  // input used up
    g_next = g_bitCount;
    return 1;
  }
  const int code = (NextBit() ? 1 : 0) | (NextBit() ? 2 : 0);
  static constexpr short kResults[] = {1, 1, 0, 3};
  return kResults[code];
}

VESK_DRIVER_EXPORT short VESK_API LkTouchBit(int session, short bit) {
  if (!Valid(session)) return -1;
  return Slot((bit & 1) != 0) ? 1 : 0;
}

// Sending 0x0F against input bits 0x3C gives 0x0C. A result lies within 0 to 255, so it cannot be
// confused with the -1 of an invalid session.
VESK_DRIVER_EXPORT short VESK_API LkTouchByte(int session, short byte) {
  if (!Valid(session)) return -1;
  int result = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (Slot(((byte >> bit) & 1) != 0)) result |= 1 << bit;
  return static_cast<short>(result);
}

VESK_DRIVER_EXPORT short VESK_API LkProgramPulse(int session) { return Valid(session) ? 1 : -1; }

// Operation 1 reads the speed and operation 0 sets it; a refused value changes nothing. The speed
// is only remembered and has no effect on slots or resets.
VESK_DRIVER_EXPORT short VESK_API LkVantorCom(int session, short operation, short speed) {
  if (!Valid(session)) return -1;
  if (operation == 1) return g_overdrive ? 1 : 0;
  if (operation != 0 || (speed != 0 && speed != 1)) return 0;
  g_overdrive = speed == 1;
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkVantorLevel(int session, short operation, short level, short prime) {
  if (!Valid(session)) return -1;
  if (operation == 1) return g_levelHeld ? 1 : 0;
  if (operation != 0 || prime != 0 || (level != 0 && level != 1)) return 0;
  g_levelHeld = level == 1;
  return 1;
}

// The caller's buffer must hold 20 bytes, terminator included.
VESK_DRIVER_EXPORT short VESK_API LkGetVersion(char* buffer) {
  if (buffer == nullptr) return 0;
  std::strcpy(buffer, "line fuzzing driver");
  return 1;
}

VESK_DRIVER_EXPORT short VESK_API LkGetAdapterSpec(int session, char* buffer) {
  if (!Valid(session) || buffer == nullptr) return 0;
  std::strcpy(buffer, "input-driven line");
  return 1;
}
