// The bus master on a serial port: resets, slots, bytes and blocks in the line code
// of line_code.h, with bounded waits for every echo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serial_port.h"
#include "vser32.h"

namespace vser {

class UartMaster {
 public:
  explicit UartMaster(SerialPort& port) : port_(port) {}

  // Reset results as the port driver interface gives them: 1 presence, 0 no
  // device, 4 line shorted; VESK_BUS_PORT_FAULT when the line gave no echo or the
  // system failed; VESK_BUS_CHECK_FAILED for an echo no open-drain line can give.
  int Reset();
  // The byte seen on the line, or the negative results of Reset.
  int TouchByte(std::uint8_t byte);
  int TouchBit(bool bit);
  // Exchanges `count` single slots in one run: bits[i] (0 or 1) is written, and
  // replaced by the bit the slot saw. `count`, or the negative results of Reset.
  int Slots(std::uint8_t* bits, std::size_t count);
  // Exchanges `length` bytes in place as one run of slot bytes; `length`, or the
  // negative results of Reset.
  int Block(std::uint8_t* bytes, std::size_t length);

  const std::string& error() const { return error_; }
  // How long the last run took, from its first byte written to its last echo read.
  std::int64_t lastRunMicroseconds() const { return lastRunMicroseconds_; }
  const VserCounters& counters() const { return counters_; }
  void ResetCounters() { counters_ = VserCounters{}; }

 private:
  bool UseRate(unsigned baud);
  // Writes `count` line bytes and reads their echoes into echoes_; false with error_
  // set when not all came back.
  bool Run(const std::uint8_t* out, std::size_t count, unsigned baud);
  // The bit that slot `slot` of the last run saw; -1 (error_ set) for an echo no
  // open-drain line gives.
  int SeenBit(std::size_t slot);

  SerialPort& port_;
  unsigned rate_ = 0;
  std::vector<std::uint8_t> slots_;
  std::vector<std::uint8_t> echoes_;
  std::string error_;
  std::int64_t lastRunMicroseconds_ = -1;
  VserCounters counters_{};
};

}  // namespace vser
