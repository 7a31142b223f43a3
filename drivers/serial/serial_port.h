// One serial device opened for the bus master: the small interface that the line
// protocol (uart_master.h) needs, with one implementation per platform
// (serial_port_posix.cpp: termios; serial_port_win32.cpp: the communications API).
//
// Contract of every implementation:
// - Open takes the device for this process alone and remembers its settings;
//   the destructor puts those settings back and closes it. Open also asks for the
//   lowest latency the system allows (adapter_latency.h) and goes on without it
//   when the system refuses, saying so in latency().
// - The line is raw 8N1 without flow control; SetRate sets an exact rate or fails.
// - Exchange writes `count` bytes as one run and reads their `count` echoes, waiting
//   at most until `deadline` (a steady-clock time) in total: a line that does not
//   echo ends the call at the deadline, never later.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vser {

using Deadline = std::chrono::steady_clock::time_point;

// The control line that switches the strong pull-up of the circuit, if any.
enum class PullupLine { None, Rts, Dtr };

struct ExchangeResult {
  std::size_t written = 0;   // bytes handed to the device
  std::size_t received = 0;  // echoes read back
  bool ioFailed = false;     // the system reported an error (error() tells which)
  // Calls made to the system to write and to read (the cost the driver adds).
  unsigned writeCalls = 0;
  unsigned readCalls = 0;
};

// What the system lets the driver know and do about the adapter's latency: a USB
// serial adapter holds back what it received until its latency timer runs out (16
// ms by default on a widely used family of adapters), and every run of the line
// waits for it once.
struct LatencySetting {
  int lowLatency = -1;      // the device's low-latency mode: 1 on, 0 off, -1 none for this device
  int latencyTimerMs = -1;  // the adapter's latency timer, -1 where the system does not show it
  std::string note;         // what was done, or what the user should set
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens `device` (a path such as /dev/ttyUSB0, or COM3). Null on failure, with
  // the reason in `error`.
  static std::unique_ptr<SerialPort> Open(const std::string& device, std::string& error);

  virtual bool SetRate(unsigned baud) = 0;
  // Discards bytes received and not yet read (stale echoes of an earlier exchange).
  virtual void DiscardInput() = 0;
  // Discards what arrives until the line has been quiet for `quiet`, or until
  // `limit`: after a failed exchange, so that late echoes are not taken for those
  // of the next one.
  virtual void DiscardUntilQuiet(std::chrono::milliseconds quiet, Deadline limit) = 0;
  virtual ExchangeResult Exchange(const std::uint8_t* out, std::uint8_t* in, std::size_t count,
                                  Deadline deadline) = 0;
  virtual bool SetControlLine(PullupLine line, bool on) = 0;
  // The last system error, as text.
  virtual const std::string& error() const = 0;
  // The latency as found and set at Open (put back by the destructor).
  virtual const LatencySetting& latency() const = 0;
};

}  // namespace vser
