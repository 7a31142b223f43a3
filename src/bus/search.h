// Device enumeration on one port: the bus's bit-by-bit search. Each pass yields one
// device's ROM number and keeps its place between calls in the port's
// PortStateBlock (last discrepancy, last family discrepancy, last-device flag and
// the ROM number itself, which is the current device afterwards). The pass itself
// is search_pass.h; the generic routines below run it slot by slot, and with a
// debug level above 1 each pass logs its summary and, when it found a device, the
// device's line.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"

namespace vesk {

inline constexpr std::uint8_t kSearchAllCommand = 0xF0;
inline constexpr std::uint8_t kSearchAlarmCommand = 0xEC;

// The debug log's lines of a pass that reached its end (with a debug level above
// 1): its summary and, when it found a device, the device's line.
void LogSearchPass(std::int32_t session, const PortStateBlock& block, short resetBus, short command, short result);

// Sets the port to normal speed when it reads as overdrive (see speed.h).
void LeaveOverdrive(std::int32_t session);
// Sets the port's listing position to 0; nothing when there is no block.
void ClearListPosition(std::int32_t session, std::uint8_t* stateBuffer);

namespace generic {
short VESK_API First(int session, unsigned char* stateBuffer);
short VESK_API Next(int session, unsigned char* stateBuffer);
short VESK_API Search(int session, unsigned char* stateBuffer, short resetState, short resetBus,
                      short command);
short VESK_API FirstAlarm(int session, unsigned char* stateBuffer);
short VESK_API NextAlarm(int session, unsigned char* stateBuffer);
// Prepares the next LkNext to start at the family code. A code outside 0..255
// (negative ones included) returns 0 at once and changes nothing. Otherwise 1
// after LkRom has been given {family, 0, ..., 0} (a code of 0 makes that a read,
// so the ROM number stays) and the last discrepancy set to 64; -200, -1.
short VESK_API FamilySearchSetup(int session, unsigned char* stateBuffer, short familyCode);
// Makes the next LkNext pass over the remaining devices of the current family.
short VESK_API SkipFamily(int session, unsigned char* stateBuffer);
}  // namespace generic

}  // namespace vesk
