/*
 * Connects session handles to the UART master of their port. A session start opens the device and
 * builds the master on it; the primitives then find the locked port by handle, run on the master
 * and pass their result through Noted, which keeps the reason of a failure. Ending the last
 * session closes the device, while the counters and the last error stay with the port. The
 * diagnostic entries take a port number instead of a handle, so they work with no session open.
 */
#include "serial_entries.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/session_table.h"
#include "dispatch/vesk32.h"
#include "port_settings.h"
#include "uart_master.h"

namespace vser::entry {
namespace {

struct Port {
  std::mutex mutex;
  vdrv::SessionTypes sessions;
  std::unique_ptr<SerialPort> serial;
  std::unique_ptr<UartMaster> master;
  PortSettings settings;
  // True while the pull-up's control line is switched on through VantorLevel; closing the device
  // uses it to decide whether the line must be switched off.
  bool levelHeld = false;
  std::string lastError;
  VserCounters closedCounters{};  // counters of the port's earlier openings
  std::uint64_t failures = 0;     // failed primitives since the driver was loaded
  int lastReset = 0;
  std::int64_t roundTripMicroseconds = -1;  // of the first reset since the device was opened
};

vdrv::SessionTable<Port>& Ports() {
  // Built at first use and shared by every entry; C++ makes this initialization thread-safe.
  static vdrv::SessionTable<Port> table;
  return table;
}

vdrv::LockedPort<Port> FindSession(int session) { return Ports().Find(session); }

// A primitive's result; negative ones leave their reason for VserLastError.
int Noted(Port& port, int result) {
  if (result < 0) {
    // The text is copied at once, since the master and its error go away when the device closes.
    port.lastError = port.master->error();
    ++port.failures;
  }
  return result;
}

constexpr int kResetShorted = 4;

// Adds field by field, so a counter added to VserCounters must be added here too, or it is lost
// when the device closes.
void AddCounters(VserCounters& sum, const VserCounters& more) {
  sum.resets += more.resets;
  sum.slots += more.slots;
  sum.runs += more.runs;
  sum.write_calls += more.write_calls;
  sum.read_calls += more.read_calls;
  sum.rate_changes += more.rate_changes;
  sum.line_errors += more.line_errors;
}

// Order matters: the counters are saved while the master exists, the pull-up is switched off while
// the device is open, and the master goes before the serial port it was built on. The caller holds
// the port's lock.
void CloseDevice(Port& port) {
  if (port.master) AddCounters(port.closedCounters, port.master->counters());
  if (port.levelHeld && port.serial) port.serial->SetControlLine(port.settings.pullup, false);
  port.levelHeld = false;
  port.master.reset();
  port.serial.reset();  // restores the device's settings
  port.roundTripMicroseconds = -1;
}

}  // namespace

int ExtendedStartSession(short portNumber, short portType, int* options) {
  (void)options;  // the line has one speed: no option changes what a start does
  if (!vdrv::ValidPortAndType(portNumber, portType)) return VESK_BUS_PORT_FAULT;
  Port& port = *Ports().At(portNumber);
  std::lock_guard lock(port.mutex);
  if (!port.serial) {
    std::string error;
    auto settings = ReadPortSettings(portNumber, error);
    if (!settings) {
      port.lastError = error;
      return VESK_BUS_PORT_FAULT;
    }
    auto serial = SerialPort::Open(settings->device, error);
    if (!serial) {
      port.lastError = error;
      return VESK_BUS_PORT_FAULT;
    }
    port.settings = *settings;
    port.serial = std::move(serial);
    port.master = std::make_unique<UartMaster>(*port.serial);
    port.lastError.clear();
  }
  port.sessions.Open(portType);
  return vdrv::SessionHandle(portNumber, portType);
}

short EndSession(int session) {
  auto s = FindSession(session);
  if (!s) return VESK_NONE;
  s->sessions.Close(s.type());
  // With types 1 and 2 open, ending type 1 leaves the device open, and ending type 2 closes it.
  if (!s->sessions.Any()) CloseDevice(*s);
  return VESK_OK;
}

short ValidSession(int session) { return FindSession(session) ? VESK_OK : VESK_NONE; }

short Setup(int session) { return FindSession(session) ? VESK_OK : VESK_NO_SESSION; }

short Close(int session) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  // Leave the line at its normal level for whoever uses the port next.
  if (s->levelHeld) s->serial->SetControlLine(s->settings.pullup, false);
  s->levelHeld = false;
  return VESK_OK;
}

short PortSetup(int session) {
  auto s = FindSession(session);
  return s && s->serial ? VESK_OK : VESK_NONE;
}

short TouchReset(int session) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  const int result = Noted(*s, s->master->Reset());
  s->lastReset = result;
  // A shorted line is a non-negative result that Noted lets pass, so the failure is counted and
  // explained here.
  if (result == kResetShorted) {
    ++s->failures;
    s->lastError = "the line is held low (a short on the bus, or a circuit that keeps its transmit line low)";
  }
  // Only the first completed reset after an opening is timed; the -1 set by CloseDevice makes the
  // next opening measure again.
  if (result >= 0 && s->roundTripMicroseconds < 0) s->roundTripMicroseconds = s->master->lastRunMicroseconds();
  return static_cast<short>(result);
}

short TouchByte(int session, short byte) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  // Only the low eight bits are sent: 0x1FF goes out as 0xFF.
  return static_cast<short>(Noted(*s, s->master->TouchByte(static_cast<std::uint8_t>(byte))));
}

short TouchBit(int session, short bit) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  return static_cast<short>(Noted(*s, s->master->TouchBit((bit & 1) != 0)));
}

// The port stays locked for the whole run, so no other entry can put its own slots between these.
int SlotRun(int session, std::uint8_t* bits, std::size_t count) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  return Noted(*s, s->master->Slots(bits, count));
}

// An overlong block is refused before the session is looked up, a negative length after it. A
// length of 0 succeeds without touching the line, even with a null block.
short BlockStream(int session, unsigned char* block, short length) {
  if (length > VESK_MAX_BLOCK) return VESK_BUS_BLOCK_TOO_LONG;
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  if (length <= 0) return length == 0 ? 0 : VESK_BUS_BLOCK_TOO_LONG;
  if (block == nullptr) return VESK_BUS_CHECK_FAILED;
  return static_cast<short>(Noted(*s, s->master->Block(block, static_cast<std::size_t>(length))));
}

// Overdrive slots are 10 us long; no standard UART rate gives them with the
// open-drain circuit (README.md), so the line stays at normal speed.
short VantorCom(int session, short operation, short speed) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  if (operation == 1) return 0;  // normal speed, always
  if (operation == 0 && speed == 0) return VESK_OK;
  return VESK_NONE;
}

// Operation 1 reports the level, operation 0 sets it: level 1 switches the pull-up on, level 0
// off. Other operations, levels other than 0 and 1, and any prime but 0 give VESK_NONE.
short VantorLevel(int session, short operation, short level, short prime) {
  auto s = FindSession(session);
  if (!s) return VESK_NO_SESSION;
  if (operation == 1) return s->levelHeld ? 1 : 0;
  if (operation != 0 || prime != 0 || (level != 0 && level != 1)) return VESK_NONE;
  if (level == 0) {
    // If switching off fails, levelHeld stays true, so a later call or the closing of the device
    // tries again.
    if (s->levelHeld && !s->serial->SetControlLine(s->settings.pullup, false)) {
      s->lastError = s->serial->error();
      return VESK_BUS_PORT_FAULT;
    }
    s->levelHeld = false;
    return VESK_OK;
  }
  if (s->settings.pullup == PullupLine::None) {
    s->lastError = "no strong pull-up on this line: set " + PullupValueName(s.number()) + " to RTS or DTR";
    return VESK_NONE;
  }
  if (!s->serial->SetControlLine(s->settings.pullup, true)) {
    s->lastError = s->serial->error();
    return VESK_BUS_PORT_FAULT;
  }
  s->levelHeld = true;
  return VESK_OK;
}

short GetVersion(char* buffer) {
  if (buffer == nullptr) return VESK_NONE;
  // The size includes the terminating zero, so the caller's buffer must hold 34 bytes.
  std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return VESK_OK;
}

short GetAdapterSpec(int session, char* buffer) {
  auto s = FindSession(session);
  // The open port's device path follows a fixed prefix and is cut off when the buffer is too small
  // for it.
  if (!s || buffer == nullptr) return VESK_NONE;
  // The adapter text has room for 43 bytes with its terminating zero.
  std::snprintf(buffer, VESK_VERSION_BUFFER_SIZE, "serial line %s", s->settings.device.c_str());
  return VESK_OK;
}

// Locks each port in turn, so the caller must hold no port's lock: std::mutex is not recursive,
// and the call would block on itself.
void NoteFaultOnEveryPort(const std::string& reason) {
  for (Port& port : Ports().ports()) {
    std::lock_guard lock(port.mutex);
    port.lastError = reason;
  }
}

int LastError(int port, char* buffer, int size) {
  Port* p = Ports().At(port);
  if (p == nullptr || buffer == nullptr || size <= 0) return VESK_BUS_PORT_FAULT;
  std::lock_guard lock(p->mutex);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", p->lastError.c_str());
  // Returns the full length even when the text was cut: a 20-character error read into 10 bytes
  // gives 9 characters and returns 20, which tells the caller to retry with 21.
  return static_cast<int>(p->lastError.size());
}

int GetCounters(int port, VserCounters* counters) {
  Port* p = Ports().At(port);
  if (p == nullptr || counters == nullptr) return VESK_BUS_PORT_FAULT;
  std::lock_guard lock(p->mutex);
  *counters = p->closedCounters;
  // Earlier openings plus the current one: 10 resets before a reopening and 5 since give 15.
  if (p->master) AddCounters(*counters, p->master->counters());
  return VESK_OK;
}

int GetLineStatus(int port, VserLineStatus* status) {
  Port* p = Ports().At(port);
  if (p == nullptr || status == nullptr) return VESK_BUS_PORT_FAULT;
  std::lock_guard lock(p->mutex);
  *status = VserLineStatus{};
  status->failures = p->failures;
  status->last_reset = p->lastReset;
  status->round_trip_us = static_cast<std::int32_t>(p->roundTripMicroseconds);
  // With the device closed, the defaults report -1 for both latency values.
  const LatencySetting latency = p->serial ? p->serial->latency() : LatencySetting{};
  status->low_latency = latency.lowLatency;
  status->latency_timer_ms = latency.latencyTimerMs;
  std::snprintf(status->latency_note, sizeof status->latency_note, "%s",
                p->serial ? latency.note.c_str() : "the device is not open");
  return VESK_OK;
}

int ResetCounters(int port) {
  Port* p = Ports().At(port);
  if (p == nullptr) return VESK_BUS_PORT_FAULT;
  std::lock_guard lock(p->mutex);
  // Both parts of the sum that GetCounters returns must be cleared; the port's failures count is
  // separate and stays.
  p->closedCounters = VserCounters{};
  if (p->master) p->master->ResetCounters();
  return VESK_OK;
}

}  // namespace vser::entry
