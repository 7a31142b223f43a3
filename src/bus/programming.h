// The library's own EPROM programming, installed for drivers without
// LkProgramByte or LkProgramBlock. An EPROM bit goes from 1 to 0 only under a
// program pulse; each pulse programs a group of the byte's 0 bits.
//
// A pass sends the write command (0x0F data memory, 0x55 status memory), the
// address low byte first and the pattern (0 = a bit to clear), checks the CRC the
// device answers (kind 2: CRC-8; kinds 3 and 4: CRC-16 in one's complement), then
// pulses and reads the byte back. Without a new command a pass continues the
// device's write command at the next address: only the pattern and the CRC slots
// are exchanged.
//
// Group size: the caller's variable, 8, 4 or 2 bits per pulse (anything else is
// taken as 2 and written back). It halves when a pulse leaves a bit of its group
// at 1 and keeps the smaller value for later calls. Tries count the pulses since
// the group size last changed; more than 8 / G + 2 of them give -4.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

// Longest block LkProgramBlock takes.
inline constexpr short kMaxProgramBlock = VESK_MAX_PROGRAM_BLOCK;

// Programs one byte. 1 when every 0 bit of the value is 0 on the device; -200 no
// block; -9 family unknown, a kind that is not EPROM or ROM unreadable; -11 a bit
// that the value has at 1 is 0 on the device (unless keepZeros); -4 LkAccess
// failed or the tries are used up; -7 CRC or echo wrong; a negative exchange,
// pulse or read-back result as it is. With keepZeros, bits the value has at 1 are
// never sent as 0, whatever the read-back shows.
short ProgramCore(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t value, std::uint16_t address,
                  bool statusMemory, short* groupSize, bool keepZeros, bool newCommand);

namespace generic {

// Programs one byte of data memory, or of status memory with the status flag.
// 1; -200 no block, invalid session or null group size; -1 port not ready; -9
// family unknown or not an EPROM kind; -6 address negative or at or beyond the end
// of the memory (data: page count × 32; status: status page count × 8); the
// results of ProgramCore; on kind 2, programming the value 0 reads the page back
// and gives -4 unless the byte is 0 (or the read answered nothing).
short VESK_API ProgramByte(int session, unsigned char* stateBuffer, short value, short address, short statusFlag,
                           short* groupSize, short keepZeros);

// Programs a block of data memory, byte after byte in one write command while the
// group size stays 8. Returns the length; 0 for a length of 0 (no bus traffic);
// -8 length negative or above 4095; -200 no block, invalid session, null data or
// null group size; -1; -9; -6 address negative or the block running past the data
// memory; the first failing result of ProgramCore; -4 when a kind-2 read-back
// differs or fails.
short VESK_API ProgramBlock(int session, unsigned char* stateBuffer, unsigned char* data, short length,
                            short address, short* groupSize);

}  // namespace generic
}  // namespace vesk
