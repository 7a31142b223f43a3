// What the library's memory operations accept, by memory kind of the family table:
// the library's own groups of kinds and its table of read frames, asked with the
// kind as the family description gives it (a 16-bit number; one outside 0..255 is
// no kind the library knows).
#pragma once

#include <cstdint>

#include "family/memory_kind.h"
#include "family/memory_protocol.h"

namespace vesk::tool {

inline std::uint8_t KindByte(int kind) {
  return kind >= 0 && kind <= 0xFF ? static_cast<std::uint8_t>(kind) : memory_kind::kNone;
}

inline memory_protocol::ReadFrames ReadFramesOfKind(int kind) { return memory_protocol::ReadFramesOf(KindByte(kind)); }

// One-time-programmable memory: programmed bit by bit (vesk program), never
// written with a packet.
inline bool IsEpromKind(int kind) { return vesk::IsEpromKind(KindByte(kind)); }

// Rewritable memory that takes packets through the scratchpad (vesk packet write).
inline bool IsPacketWritableKind(int kind) { return vesk::IsRewritableKind(KindByte(kind)); }

// Memory that holds packets (vesk packet read).
inline bool IsPacketReadableKind(int kind) { return ReadFramesOfKind(kind).packet.readable(); }

// Pages read one at a time with their checks (vesk dump).
inline bool IsDataPageReadableKind(int kind) { return ReadFramesOfKind(kind).dataPage.readable(); }
inline bool IsStatusPageReadableKind(int kind) { return ReadFramesOfKind(kind).statusPage.readable(); }

}  // namespace vesk::tool
