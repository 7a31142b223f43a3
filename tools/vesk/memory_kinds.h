// What the library's memory operations accept, by memory kind of the family table.
#pragma once

namespace vesk::tool {

// One-time-programmable memory: programmed bit by bit (vesk program), never
// written with a packet.
inline bool IsEpromKind(int kind) { return kind >= 2 && kind <= 4; }

// Rewritable memory that takes packets through the scratchpad (vesk packet write).
inline bool IsPacketWritableKind(int kind) {
  return kind == 1 || kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 10;
}

// Memory that holds packets (vesk packet read): all kinds but none and 8-byte pages.
inline bool IsPacketReadableKind(int kind) { return kind >= 1 && kind <= 10 && kind != 9; }

// Pages read one at a time with their checks (vesk dump): data pages of these
// kinds, status pages of the EPROM kinds only.
inline bool IsDataPageReadableKind(int kind) {
  return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 8 || kind == 9 || kind == 10;
}
inline bool IsStatusPageReadableKind(int kind) { return IsEpromKind(kind); }


}  // namespace vesk::tool
