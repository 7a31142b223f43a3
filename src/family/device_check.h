// The check every memory operation runs before it touches the current device:
// the port is ready, the family is known, and its memory allows the operation.
#pragma once

#include <cstdint>

#include "family/family_spec.h"

namespace vesk {

inline constexpr std::uint8_t kDeviceCheckWrite = 0;
inline constexpr std::uint8_t kDeviceCheckRead = 1;

// Checks the session's current device for reading (kDeviceCheckRead) or writing
// (kDeviceCheckWrite) and fills `spec` with its FamilySpec on the way.
//
//   1     the operation may go ahead; for an EPROM kind in write mode this means
//         a program job is open for this very device, so the write goes into it
//  -200   no PortStateBlock for the session, or no StateBuffer
//  -17    LkPortSetup failed
//  -2     family not in the table, ROM number unreadable, the memory kind does
//         not allow the operation, or a mode other than read and write
//  -21    an EPROM device is to be written without a program job open for it
//
// Side effects later calls rely on: the program-job flag is cleared whenever
// the current device is not of an EPROM kind (in any mode), and in write mode
// when the open job belongs to another device.
short DeviceCheck(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode, FamilySpec spec);

}  // namespace vesk
