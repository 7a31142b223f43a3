// Lowering a USB serial adapter's latency on Linux, and putting it back.
//
// Two settings hold the adapter's answers back: the serial device's low-latency
// flag (ASYNC_LOW_LATENCY, through TIOCGSERIAL/TIOCSSERIAL), and, for adapters
// whose usb-serial driver shows it, the latency timer in sysfs
// (<sysfs>/class/tty/<name>/device/latency_timer, in milliseconds). At open the
// driver sets the flag and lowers a writable timer to 1 ms; at close it puts back
// what it found. A device without the flag (a pseudo terminal, a built-in UART),
// a missing attribute or a read-only one is no failure: the line works, only
// slower, and the note says what the user can set.
#pragma once

#include <string>

#include "serial_port.h"

namespace vser {

class AdapterLatency {
 public:
  // `fd` is the open device, `devicePath` the path it was opened by (a link such
  // as /dev/serial/by-id/... is followed to its terminal name).
  void Lower(int fd, const std::string& devicePath, const std::string& sysfsRoot = "/sys");
  void Restore(int fd);
  const LatencySetting& setting() const { return setting_; }

 private:
  void LowerFlag(int fd);
  void LowerTimer(const std::string& timerPath);

  LatencySetting setting_;
  bool flagChanged_ = false;
  int savedFlags_ = 0;
  std::string timerPath_;  // the attribute written, to be put back
  int savedTimer_ = -1;
};

// The terminal name of a device path after links: "ttyUSB0" for /dev/ttyUSB0.
std::string TerminalName(const std::string& devicePath);

}  // namespace vser
