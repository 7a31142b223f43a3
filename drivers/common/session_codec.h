// The session handle every port driver of this package hands out: the port type
// in bits 4..7, the port number in bits 0..3, no other bit set. The library reads
// handles with the dispatch layer's PortTypeOf and PortNumberOf; the drivers use
// the very same functions, so that a handle is encoded in one place and read in
// one place.
#pragma once

#include <cstdint>

#include "dispatch/driver_table.h"

namespace vdrv {

inline constexpr int kPortCount = 16;
inline constexpr int kPortTypeCount = vesk::kPortTypeCount;

using vesk::PortNumberOf;
using vesk::PortTypeOf;

inline constexpr bool ValidPortAndType(int portNumber, int portType) {
  return portNumber >= 0 && portNumber < kPortCount && portType >= 0 && portType < kPortTypeCount;
}

// The handle of the session of `portType` on `portNumber` (both checked first).
inline constexpr std::int32_t SessionHandle(int portNumber, int portType) { return (portType << 4) | portNumber; }

// A handle any driver of this package can have given: no bits beyond the two fields.
inline constexpr bool HasSessionShape(std::int32_t session) { return session >= 0 && (session >> 8) == 0; }

}  // namespace vdrv
