// The far end of the serial line: what a bus with the simulator's devices on it
// echoes for each byte the UART sends (the line code of drivers/serial/line_code.h).
// The bus is the simulator's port `port` (drivers/sim/port_table.h), the same bus
// and device models that the simulated bus driver uses; the simulator's control
// functions build and inspect it while the line runs.
//
// Besides the bus, the answerer checks the line settings of every byte: a reset
// byte must come at 9600 Bd, a slot byte at 115200 Bd, all as 8N1. A byte at a
// wrong rate or frame is a line violation: it is counted and echoed as a bare line
// would echo it (unchanged, no device answering), so that a driver at the wrong
// rate sees no devices.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vser::emulator {

// How the line behaves, for the tests of a broken line.
enum class LineBehaviour {
  Bus,             // echoes as the bus gives them
  Silent,          // takes every byte, echoes nothing (no circuit)
  Garbage,         // echoes 0x5A for every byte (a device that is not this circuit)
  StopAfterBytes,  // echoes `stopAfter` bytes, then nothing (a cable pulled mid-run)
  Late,            // echoes as the bus, each run of echoes `lateMilliseconds` late
  Shorted,         // echoes 0x00 for every byte (the bus held low)
};

// The settings of the terminal at the moment a byte was sent.
struct LineFrame {
  unsigned baud = 0;
  bool eightDataBits = true;
  bool parity = false;
  bool twoStopBits = false;
};

struct LineViolation {
  std::uint8_t byte;
  LineFrame frame;
};

// What sits at the far end of a line: it gets the bytes the driver sent, with the
// line frame they were sent in, and gives the echoes.
class LineFarEnd {
 public:
  virtual ~LineFarEnd() = default;
  // Appends the echoes of `bytes` (sent with `frame`) to `echoes`.
  virtual void Answer(const std::uint8_t* bytes, std::size_t count, const LineFrame& frame,
                      std::vector<std::uint8_t>& echoes) = 0;
  // How long the echoes of one run are held back.
  virtual unsigned LateMilliseconds() const { return 0; }
};

class LineAnswerer : public LineFarEnd {
 public:
  explicit LineAnswerer(int port) : port_(port) {}

  // One echo per byte, fewer or none when the behaviour says so.
  void Answer(const std::uint8_t* bytes, std::size_t count, const LineFrame& frame,
              std::vector<std::uint8_t>& echoes) override;

  void SetBehaviour(LineBehaviour behaviour, unsigned stopAfter = 0, unsigned lateMilliseconds = 0);
  // The latency of a USB serial adapter: whatever the behaviour, the echoes of
  // each run are held this long (an adapter's latency timer, 1 to 16 ms) before
  // they go back. 0, the default, answers at once.
  void SetLatency(unsigned milliseconds);
  unsigned LateMilliseconds() const override;

  std::vector<LineViolation> Violations() const;
  std::uint64_t BytesSeen() const;
  int port() const { return port_; }

 private:
  std::uint8_t Echo(std::uint8_t byte, const LineFrame& frame);

  const int port_;
  mutable std::mutex mutex_;
  LineBehaviour behaviour_ = LineBehaviour::Bus;
  unsigned stopAfter_ = 0;
  unsigned lateMilliseconds_ = 0;
  unsigned latencyMilliseconds_ = 0;
  std::uint64_t bytesSeen_ = 0;
  std::vector<LineViolation> violations_;
};

// A short text for a violation, for test messages.
std::string Describe(const LineViolation& violation);

}  // namespace vser::emulator
