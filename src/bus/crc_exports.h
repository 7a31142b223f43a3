// The per-port running CRCs kept in the PortStateBlock. LkCRC itself is exported
// (vesk32.h).
#pragma once

#include <cstdint>

namespace vesk {

// Feeds one byte into the port's running CRC-8 and returns the new value; 0 when
// the session has no PortStateBlock (or the buffer is null), and nothing changes.
std::uint8_t RunningCrc8(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t byte);
// The same for the running CRC-16; only the low 8 bits of `byte` are used.
std::uint16_t RunningCrc16(std::int32_t session, std::uint8_t* stateBuffer, std::uint16_t byte);

}  // namespace vesk
