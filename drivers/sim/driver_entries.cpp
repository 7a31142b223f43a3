#include "driver_entries.h"

#include <cstdio>
#include <cstring>

#include "port_table.h"

namespace vsim::entry {
namespace {

// Primitives on a session that is not open.
constexpr short kNoSession = -1;
constexpr int kMaxBlock = 1024;

struct SessionPort {
  Port* port = nullptr;
  int number = -1;
  explicit operator bool() const { return port != nullptr; }
};

SessionPort FindSession(int session) {
  if (session < 0 || (session >> 8) != 0) return {};
  const int number = session & 0x0F;
  const int type = (session >> 4) & 0x0F;
  Port* port = PortAt(number);
  if (port == nullptr) return {};
  std::lock_guard lock(port->mutex);
  if ((port->sessionTypes & (1u << type)) == 0) return {};
  return {port, number};
}

short BlockStreamLocked(Port& port, unsigned char* block, short length) {
  if (!port.bus.PortReady()) return -1;
  for (int i = 0; i < length; ++i) block[i] = port.bus.TouchByte(block[i]);
  return length;
}

}  // namespace

int ExtendedStartSession(short portNumber, short portType, int* options) {
  (void)options;  // no option changes what the simulator does
  if (portNumber < 0 || portNumber >= kPortCount || portType < 0 || portType > 15) return kStartBadPort;
  Port* port = PortAt(portNumber);
  std::lock_guard lock(port->mutex);
  if (!EnsureLoaded(*port, portNumber)) return kStartBusFailed;
  port->sessionTypes = static_cast<std::uint16_t>(port->sessionTypes | (1u << portType));
  return (portType << 4) | portNumber;
}

short EndSession(int session) {
  SessionPort s = FindSession(session);
  if (!s) return 0;
  std::lock_guard lock(s.port->mutex);
  s.port->sessionTypes = static_cast<std::uint16_t>(s.port->sessionTypes & ~(1u << ((session >> 4) & 0x0F)));
  FlushIfChanged(*s.port);
  return 1;
}

short ValidSession(int session) { return FindSession(session) ? 1 : 0; }

short Setup(int session) { return FindSession(session) ? 1 : kNoSession; }

short Close(int session) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  FlushIfChanged(*s.port);
  return 1;
}

short PortSetup(int session) {
  SessionPort s = FindSession(session);
  if (!s) return 0;
  std::lock_guard lock(s.port->mutex);
  return s.port->bus.PortReady() ? 1 : 0;
}

short TouchReset(int session) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  // A reset closes whatever exchange changed memory: write it back now.
  FlushIfChanged(*s.port);
  return static_cast<short>(s.port->bus.Reset());
}

short TouchByte(int session, short byte) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  return s.port->bus.TouchByte(static_cast<std::uint8_t>(byte));
}

short TouchBit(int session, short bit) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  return s.port->bus.TouchBit((bit & 1) != 0) ? 1 : 0;
}

short ProgramPulse(int session) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  s.port->bus.ProgramPulse();
  return 1;
}

short VantorCom(int session, short operation, short speed) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  Bus& bus = s.port->bus;
  if (operation == 1) return bus.speed() == Speed::Overdrive ? 1 : 0;
  if (operation != 0 || (speed != 0 && speed != 1)) return 0;
  bus.SetSpeed(speed == 1 ? Speed::Overdrive : Speed::Normal);
  return 1;
}

short VantorLevel(int session, short operation, short level, short prime) {
  SessionPort s = FindSession(session);
  if (!s) return kNoSession;
  std::lock_guard lock(s.port->mutex);
  Bus& bus = s.port->bus;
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
  SessionPort s = FindSession(session);
  if (!s || buffer == nullptr) return 0;
  std::snprintf(buffer, 43, "simulated bus, port %d", s.number);
  return 1;
}

short BlockStream(int session, unsigned char* block, short length) {
  if (length > kMaxBlock) return -8;
  SessionPort s = FindSession(session);
  if (!s) return -200;
  std::lock_guard lock(s.port->mutex);
  ++s.port->bus.counters().block_stream_calls;
  return BlockStreamLocked(*s.port, block, length);
}

short BlockIO(int session, unsigned char* block, short length) {
  if (length > kMaxBlock) return -8;
  SessionPort s = FindSession(session);
  if (!s) return -200;
  std::lock_guard lock(s.port->mutex);
  ++s.port->bus.counters().block_io_calls;
  FlushIfChanged(*s.port);
  const int reset = s.port->bus.Reset();
  if (reset == 4) return -1;
  if (reset != 1 && reset != 2) return -7;
  ++s.port->bus.counters().block_stream_calls;
  return BlockStreamLocked(*s.port, block, length);
}

}  // namespace vsim::entry
