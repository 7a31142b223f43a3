// The port driver entries of the serial line driver, as C++ functions; the exported
// entries (exports_driver.cpp) forward to these behind the drivers' exception
// barrier (called directly, they may throw std::bad_alloc).
//
// Session handle: common/session_codec.h. A session start opens the port's
// serial device (port_settings.h) unless a session of another port type has it open
// already; the last session end on the port closes it, restoring the device's own
// settings. Every entry locks the port it works on.
//
// Results besides the interface's own: VESK_NO_SESSION for a session that is not
// open; VESK_BUS_PORT_FAULT for a device that cannot be opened or a line that does
// not echo; VESK_BUS_CHECK_FAILED for echoes no bus line gives. VserLastError tells
// what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vser32.h"

namespace vser::entry {

int ExtendedStartSession(short portNumber, short portType, int* options);
short EndSession(int session);
short ValidSession(int session);
short Setup(int session);
short Close(int session);
short PortSetup(int session);
short TouchReset(int session);
short TouchByte(int session, short byte);
short TouchBit(int session, short bit);
short BlockStream(int session, unsigned char* block, short length);
short VantorCom(int session, short operation, short speed);
short VantorLevel(int session, short operation, short level, short prime);
// The slots of a search step in one run (UartMaster::Slots): `count`, or the
// negative results of a primitive.
int SlotRun(int session, std::uint8_t* bits, std::size_t count);
short GetVersion(char* buffer);
short GetAdapterSpec(int session, char* buffer);

int LastError(int port, char* buffer, int size);
// A failure of the driver itself (an entry that threw) belongs to no one port:
// every port's last error shows it until that port's next failure.
void NoteFaultOnEveryPort(const std::string& reason);

// The exception barrier's faults record (common/entry_barrier.h).
struct EntryFaults {
  static constexpr const char* kNoun = "the serial line driver";
  static void Note(const std::string& reason) noexcept {
    try {
      NoteFaultOnEveryPort(reason);
    } catch (...) {
      // A port's text could not be set either: the failure result still tells the caller.
    }
  }
};
int GetCounters(int port, VserCounters* counters);
int ResetCounters(int port);
int GetLineStatus(int port, VserLineStatus* status);

inline constexpr char kVersionText[] = "VSER32 1.0 serial line bus master";

}  // namespace vser::entry
