/*
 * Carries out the driver calls on a session's port: an entry that takes a session handle resolves
 * it with FindSession before it touches the bus. ExtendedStartSession yields the handle the others
 * need, and EndSession gives it up. Changed memory is written back at a reset, including the one
 * inside BlockIO, or at Close, not byte by byte.
 */
#include "driver_entries.h"

#include <cstdio>
#include <cstring>

#include "port_table.h"

namespace vsim::entry {
namespace {

constexpr int kMaxBlock = 1024;

short BlockStreamLocked(Port& port, unsigned char* block, short length) {
  if (!port.bus.PortReady()) return VESK_BUS_PORT_FAULT;
  for (int i = 0; i < length; ++i) block[i] = port.bus.TouchByte(block[i]);
  return length;
}

}  // namespace

int ExtendedStartSession(short portNumber, short portType, int* options) {
  (void)options;  // no option changes what the simulator does
  if (!vdrv::ValidPortAndType(portNumber, portType)) {
    SetLastError("port " + std::to_string(portNumber) + " of port type " + std::to_string(portType) +
                 ": port numbers and port types are 0 to 15");
    return kStartBadPort;
  }
  // The pointer is used without a null test, so the port check above has to come first.
  Port* port = PortAt(portNumber);
  std::lock_guard lock(port->mutex);
  if (!OpenSession(*port, portNumber, portType)) return kStartBusFailed;
  return vdrv::SessionHandle(portNumber, portType);
}

short EndSession(int session) {
  auto s = FindSession(session);
  if (!s) return 0;
  return CloseSession(*s, s.type()) ? 1 : 0;
}

short ValidSession(int session) { return FindSession(session) ? 1 : 0; }

short Setup(int session) { return FindSession(session) ? 1 : kNoSession; }

short Close(int session) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  // Only writes pending changes back; the session itself stays open until EndSession.
  return FlushIfChanged(*s) ? 1 : 0;
}

short PortSetup(int session) {
  auto s = FindSession(session);
  if (!s) return 0;
  return s->bus.PortReady() ? 1 : 0;
}

short TouchReset(int session) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  // A reset closes whatever exchange changed memory: write it back now. A failed
  // write keeps the changes pending; the session end reports it.
  FlushIfChanged(*s);
  return static_cast<short>(s->bus.Reset());
}

short TouchByte(int session, short byte) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  return s->bus.TouchByte(static_cast<std::uint8_t>(byte));
}

short TouchBit(int session, short bit) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  // Only the lowest bit of the argument counts: 2 sends a 0, 3 sends a 1.
  return s->bus.TouchBit((bit & 1) != 0) ? 1 : 0;
}

short ProgramPulse(int session) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  s->bus.ProgramPulse();
  return 1;
}

short VantorCom(int session, short operation, short speed) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  Bus& bus = s->bus;
  if (operation == 1) return bus.speed() == Speed::Overdrive ? 1 : 0;
  // A refused request returns 0, as does a speed query at normal speed, so the result means
  // something only together with the operation asked for.
  if (operation != 0 || (speed != 0 && speed != 1)) return 0;
  bus.SetSpeed(speed == 1 ? Speed::Overdrive : Speed::Normal);
  return 1;
}

short VantorLevel(int session, short operation, short level, short prime) {
  auto s = FindSession(session);
  if (!s) return kNoSession;
  Bus& bus = s->bus;
  if (operation == 1) return bus.LevelHeld() ? 1 : 0;
  if (operation != 0 || prime != 0 || (level != 0 && level != 1)) return 0;
  bus.SetLevel(level == 1);
  return 1;
}

short GetVersion(char* buffer) {
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return 1;
}

short GetAdapterSpec(int session, char* buffer) {
  auto s = FindSession(session);
  if (!s || buffer == nullptr) return 0;
  // Writes at most 42 characters and the terminating zero; the text for port 15 has 22.
  std::snprintf(buffer, 43, "simulated bus, port %d", s.number());
  return 1;
}

short BlockStream(int session, unsigned char* block, short length) {
  // Tested before the session, so a block of 1025 bytes gets this code even with a handle that is
  // no longer valid.
  if (length > kMaxBlock) return VESK_BUS_BLOCK_TOO_LONG;
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  ++s->bus.counters().block_stream_calls;
  return BlockStreamLocked(*s, block, length);
}

short BlockIO(int session, unsigned char* block, short length) {
  if (length > kMaxBlock) return VESK_BUS_BLOCK_TOO_LONG;
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  ++s->bus.counters().block_io_calls;
  FlushIfChanged(*s);
  const int reset = s->bus.Reset();
  if (reset == 4) return VESK_BUS_PORT_FAULT;
  // Bytes go out only after a reset result of 1 or 2; otherwise the block is left as the caller
  // passed it.
  if (reset != 1 && reset != 2) return VESK_BUS_CHECK_FAILED;
  ++s->bus.counters().block_stream_calls;
  return BlockStreamLocked(*s, block, length);
}

}  // namespace vsim::entry
