// The session starts the library has passed to the port drivers, port by port.
//
// A port driver may take its bus afresh at a session start (the simulated bus, for
// one, reads its bus file again when another process has rewritten it), and between
// two sessions on a port other programs may use the bus. The library cannot see
// either; what it sees is the start. Each successful start on a port (the handle's
// port type and port number) gets a stamp from one process-wide counter, so that a
// stamp names one session of one port; the file system's page cache remembers the
// stamp of the session in which it stored an image and trusts that image for a
// change to the device only within that same session.
//
// The counter only grows (a 32-bit wrap takes four thousand million starts) and is
// not reset at attach: the cache is, so no image outlives the stamps it was stored
// under. Starts may come from several threads: the counters are atomic.
#pragma once

#include <cstdint>

namespace vesk {

// 0 for a port on which no session was started yet; stamps of starts begin at 1.
inline constexpr std::uint32_t kNoSessionStamp = 0;

// Records a successful start of `session` (a handle the driver gave for its port).
void NoteSessionStart(std::int32_t session);

// The stamp of the latest start on the handle's port; kNoSessionStamp before any.
std::uint32_t SessionStampOf(std::int32_t session);

// The port a handle belongs to: port type in bits 4..7, port number in bits 0..3.
inline std::uint8_t SessionPortOf(std::int32_t session) { return static_cast<std::uint8_t>(session & 0xFF); }

}  // namespace vesk
