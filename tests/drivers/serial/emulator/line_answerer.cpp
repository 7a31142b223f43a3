/*
 * Turns each byte of the driver into the echo that the simulated bus would give. Answer applies
 * the chosen behaviour and, for the behaviours that reach the bus, passes the byte to Echo, which
 * checks rate and frame before it resets the bus or runs a slot. One mutex guards behaviour,
 * counters and violations, so a test may change or read them while the line's thread answers; the
 * port's own mutex is taken inside it.
 */
#include "line_answerer.h"

#include <cstdio>

#include "line_code.h"
#include "port_table.h"

namespace vser::emulator {
namespace {

// A presence pulse that starts right after the reset pulse and ends within bit 5.
constexpr std::uint8_t kPresenceEcho = 0xE0;
// A device answering 0 holds the line from the slot start for about 30 us.
constexpr std::uint8_t kZeroReadEcho = 0xF8;
constexpr std::uint8_t kGarbageEcho = 0x5A;

bool PlainFrame(const LineFrame& f) { return f.eightDataBits && !f.parity && !f.twoStopBits; }

}  // namespace

std::uint8_t LineAnswerer::Echo(std::uint8_t byte, const LineFrame& frame) {
  const bool reset = frame.baud == line::kResetRate && byte == line::kResetByte && PlainFrame(frame);
  const bool slot = frame.baud == line::kSlotRate && (byte == line::kSlotOne || byte == line::kSlotZero) &&
                    PlainFrame(frame);
  // Returns before the port is touched, so a violation leaves the bus state as it was.
  if (!reset && !slot) {
    violations_.push_back({byte, frame});
    return byte;
  }
  vsim::Port* port = vsim::PortAt(port_);
  std::lock_guard lock(port->mutex);
  if (reset) {
    switch (port->bus.Reset()) {
      // With no device pulling the line low, the reset byte comes back unchanged.
      case 0: return line::kResetByte;
      case 4: return 0x00;
      default: return kPresenceEcho;  // presence, also for "reset again" (3)
    }
  }
  if (byte == line::kSlotZero) {
    port->bus.Slot(false);
    return line::kSlotZero;
  }
  // Sending a one is also how a bit is read, so the bus decides the echo. At 115200 Bd a bit lasts
  // about 8.7 us; the start bit and the three low zero bits of 0xF8 make about 35 us of low line.
  return port->bus.Slot(true) ? line::kSlotOne : kZeroReadEcho;
}

void LineAnswerer::Answer(const std::uint8_t* bytes, std::size_t count, const LineFrame& frame,
                          std::vector<std::uint8_t>& echoes) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) {
    ++bytesSeen_;
    switch (behaviour_) {
      case LineBehaviour::Silent: break;
      case LineBehaviour::Garbage: echoes.push_back(kGarbageEcho); break;
      case LineBehaviour::Shorted: echoes.push_back(0x00); break;
      case LineBehaviour::StopAfterBytes:
        // The allowance runs across calls. With 3 left and 5 bytes sent, three are echoed and the
        // last two never reach the bus, though bytesSeen_ counts them.
        if (stopAfter_ > 0) {
          --stopAfter_;
          echoes.push_back(Echo(bytes[i], frame));
        }
        break;
      case LineBehaviour::Bus:
      case LineBehaviour::Late: echoes.push_back(Echo(bytes[i], frame)); break;
    }
  }
}

void LineAnswerer::SetBehaviour(LineBehaviour behaviour, unsigned stopAfter, unsigned lateMilliseconds) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
  stopAfter_ = stopAfter;
  // Cleared for other behaviours, so an earlier delay does not linger.
  lateMilliseconds_ = behaviour == LineBehaviour::Late ? lateMilliseconds : 0;
}

void LineAnswerer::SetLatency(unsigned milliseconds) {
  std::lock_guard lock(mutex_);
  latencyMilliseconds_ = milliseconds;
}

unsigned LineAnswerer::LateMilliseconds() const {
  std::lock_guard lock(mutex_);
  // The two delays add up: 100 ms late with a latency of 16 ms holds a run for 116 ms.
  return lateMilliseconds_ + latencyMilliseconds_;
}

std::vector<LineViolation> LineAnswerer::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::uint64_t LineAnswerer::BytesSeen() const {
  std::lock_guard lock(mutex_);
  return bytesSeen_;
}

std::string Describe(const LineViolation& v) {
  char text[96];
  // The longest text, with a ten-digit rate and all three remarks, takes 70 bytes with its
  // terminator.
  std::snprintf(text, sizeof text, "byte 0x%02X at %u Bd%s%s%s", v.byte, v.frame.baud,
                v.frame.eightDataBits ? "" : ", not 8 data bits", v.frame.parity ? ", with parity" : "",
                v.frame.twoStopBits ? ", 2 stop bits" : "");
  return text;
}

}  // namespace vser::emulator
