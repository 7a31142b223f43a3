// A look at a port's line for a driver that reports its line (the serial driver):
// the port is opened for a moment and sent one reset, which measures the round
// trip; then the driver's report of the line is read and the port closed again.
// vesk config shows it for each port the driver has settings for; vesk line and
// vesk config word the figures the same way.
#pragma once

#include <optional>
#include <string>

#include "driver_diagnostics.h"

namespace vesk::tool {

struct LineProbe {
  int port = 0;
  bool opened = false;  // false: `reason` says why the port could not be opened
  std::string reason;
  LineReport report;    // when opened: round trip of the reset, latency settings
  std::string resetFailure;  // when opened and the reset failed (no echo, held low): the driver's reason
};

// Opens `port` of `portType`, whose driver is `driverFile` (a TYPEn value), sends
// one reset and reads the line report. Nothing when the driver does not report its
// line (it is not one of this package's line drivers, or does not load).
std::optional<LineProbe> ProbeLine(const std::string& driverFile, int portType, int port);

// "0.31 ms", "16 ms".
std::string MillisecondsText(double milliseconds);
// "latency timer 1 ms, low-latency mode on (...)".
std::string LatencyText(const LineReport& report);

}  // namespace vesk::tool
