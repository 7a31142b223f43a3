#include "driver_entries.h"

#include <cstdio>
#include <cstring>

#include "entry_guard.h"
#include "port_table.h"

namespace vsim::entry {
namespace {

// Primitives on a session that is not open.
constexpr short kNoSession = -1;
constexpr int kMaxBlock = 1024;

// The port of an open session, locked for the rest of the entry: one lock per
// primitive, taken once.
struct SessionPort {
  Port* port = nullptr;
  int number = -1;
  std::unique_lock<std::mutex> lock;
  explicit operator bool() const { return port != nullptr; }
};

SessionPort FindSession(int session) {
  if (session < 0 || (session >> 8) != 0) return {};
  const int number = session & 0x0F;
  const int type = (session >> 4) & 0x0F;
  Port* port = PortAt(number);
  if (port == nullptr) return {};
  std::unique_lock lock(port->mutex);
  if ((port->sessionTypes & (1u << type)) == 0) return {};
  return {port, number, std::move(lock)};
}

short BlockStreamLocked(Port& port, unsigned char* block, short length) {
  if (!port.bus.PortReady()) return VESK_BUS_PORT_FAULT;
  for (int i = 0; i < length; ++i) block[i] = port.bus.TouchByte(block[i]);
  return length;
}

}  // namespace

int ExtendedStartSession(short portNumber, short portType, int* options) {
  (void)options;  // no option changes what the simulator does
  return Guarded(kStartBusFailed, [&] {
    if (portNumber < 0 || portNumber >= kPortCount || portType < 0 || portType > 15) {
      SetLastError("port " + std::to_string(portNumber) + " of port type " + std::to_string(portType) +
                   ": port numbers and port types are 0 to 15");
      return kStartBadPort;
    }
    Port* port = PortAt(portNumber);
    std::lock_guard lock(port->mutex);
    if (!OpenSession(*port, portNumber, portType)) return kStartBusFailed;
    return (portType << 4) | portNumber;
  });
}

short EndSession(int session) {
  return Guarded<short>(0, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return 0;
    return CloseSession(*s.port, (session >> 4) & 0x0F) ? 1 : 0;
  });
}

short ValidSession(int session) {
  return Guarded<short>(0, [&]() -> short { return FindSession(session) ? 1 : 0; });
}

short Setup(int session) {
  return Guarded(kNoSession, [&]() -> short { return FindSession(session) ? 1 : kNoSession; });
}

short Close(int session) {
  return Guarded<short>(0, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    return FlushIfChanged(*s.port) ? 1 : 0;
  });
}

short PortSetup(int session) {
  return Guarded<short>(0, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return 0;
    return s.port->bus.PortReady() ? 1 : 0;
  });
}

short TouchReset(int session) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    // A reset closes whatever exchange changed memory: write it back now. A failed
    // write keeps the changes pending; the session end reports it.
    FlushIfChanged(*s.port);
    return static_cast<short>(s.port->bus.Reset());
  });
}

short TouchByte(int session, short byte) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    return s.port->bus.TouchByte(static_cast<std::uint8_t>(byte));
  });
}

short TouchBit(int session, short bit) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    return s.port->bus.TouchBit((bit & 1) != 0) ? 1 : 0;
  });
}

short ProgramPulse(int session) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    s.port->bus.ProgramPulse();
    return 1;
  });
}

short VantorCom(int session, short operation, short speed) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    Bus& bus = s.port->bus;
    if (operation == 1) return bus.speed() == Speed::Overdrive ? 1 : 0;
    if (operation != 0 || (speed != 0 && speed != 1)) return 0;
    bus.SetSpeed(speed == 1 ? Speed::Overdrive : Speed::Normal);
    return 1;
  });
}

short VantorLevel(int session, short operation, short level, short prime) {
  return Guarded(kNoSession, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return kNoSession;
    Bus& bus = s.port->bus;
    if (operation == 1) return bus.LevelHeld() ? 1 : 0;
    if (operation != 0 || prime != 0 || (level != 0 && level != 1)) return 0;
    bus.SetLevel(level == 1);
    return 1;
  });
}

short GetVersion(char* buffer) {
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return 1;
}

short GetAdapterSpec(int session, char* buffer) {
  return Guarded<short>(0, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s || buffer == nullptr) return 0;
    std::snprintf(buffer, 43, "simulated bus, port %d", s.number);
    return 1;
  });
}

short BlockStream(int session, unsigned char* block, short length) {
  if (length > kMaxBlock) return VESK_BUS_BLOCK_TOO_LONG;
  return Guarded<short>(VESK_NO_SESSION, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return VESK_NO_SESSION;
    ++s.port->bus.counters().block_stream_calls;
    return BlockStreamLocked(*s.port, block, length);
  });
}

short BlockIO(int session, unsigned char* block, short length) {
  if (length > kMaxBlock) return VESK_BUS_BLOCK_TOO_LONG;
  return Guarded<short>(VESK_NO_SESSION, [&]() -> short {
    SessionPort s = FindSession(session);
    if (!s) return VESK_NO_SESSION;
    ++s.port->bus.counters().block_io_calls;
    FlushIfChanged(*s.port);
    const int reset = s.port->bus.Reset();
    if (reset == 4) return VESK_BUS_PORT_FAULT;
    if (reset != 1 && reset != 2) return VESK_BUS_CHECK_FAILED;
    ++s.port->bus.counters().block_stream_calls;
    return BlockStreamLocked(*s.port, block, length);
  });
}

}  // namespace vsim::entry
