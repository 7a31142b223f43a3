// Setting, reading and selecting the current device of a port: the ROM number
// stored in the port's PortStateBlock.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

inline constexpr std::uint8_t kMatchRomCommand = 0x55;
inline constexpr std::uint8_t kOverdriveMatchCommand = 0x69;
inline constexpr std::uint8_t kReadRomCommand = 0x33;

// Core of the two strong accesses: one search pass along the current ROM number
// inside a single block. 1 when at least 8 positions answered as the ROM number
// says and no position went unanswered; 0 otherwise; -9 ROM unreadable; -200, -1.
short StrongAccessPass(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command);

// Bit accessor over a byte buffer: operation 0 sets (value != 0) or clears bit
// (index mod 8) of byte (index div 8) and returns 1; any other operation returns
// that bit.
int BufferBit(int operation, int value, int index, std::uint8_t* buffer);

// The process-wide record of the last device whose overdrive selection by LkAccess
// failed. Zero when the library is loaded; cleared again by each process attach.
void ClearFailedOverdriveRecord();

namespace generic {
// Element 0 = 0 reads the current ROM number into the buffer; any other element 0
// makes the buffer the current device (leaving overdrive when the port selects at
// overdrive automatically, clearing the listing position, and abandoning an open
// program job of another device). 1; -200 for no block or a null ROM buffer.
short VESK_API Rom(int session, unsigned char* stateBuffer, short* romBuffer);
// Selects the current device: at overdrive speed when automatic overdrive is on,
// the family is overdrive-capable and the device has not just failed to, else with
// the 0x55 selection at normal speed. 1 selected; 0 not; -200, -1.
short VESK_API Access(int session, unsigned char* stateBuffer);
// Selects the current device with 0x69 and switches the port to overdrive speed.
// 1 selected; 0 not; -9 ROM unreadable; -17 the ROM bytes were not all exchanged.
short VESK_API OverAccess(int session, unsigned char* stateBuffer);
short VESK_API StrongAccess(int session, unsigned char* stateBuffer);
short VESK_API StrongAlarmAccess(int session, unsigned char* stateBuffer);
// Mode 1 on, 0 off (leaving overdrive when it was on); any other mode 0, unchanged.
short VESK_API AutoOverDrive(int session, unsigned char* stateBuffer, short mode);
}  // namespace generic

}  // namespace vesk
