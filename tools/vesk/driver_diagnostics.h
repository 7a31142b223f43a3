// What the tool knows of the port drivers of this package beyond the entries every
// driver has: the entry that keeps the reason of a driver's last failure, and the
// driver's own settings values, one per port number (such as "SerialPort0"). The
// driver is recognised by the error entry it exports, so a driver file of any name
// or folder is recognised; a driver the table does not know has neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::tool {

// The reason the loaded driver `driverFile` (a TYPEn value) keeps for its last
// failure on `port` (a driver with one text for all ports gives that), or empty
// when it is not loaded, keeps none, or has nothing to say.
std::string LastDriverError(const std::string& driverFile, int port);

// A port's line as a driver that watches its line reports it (the serial driver's
// VserGetLineStatus, drivers/serial/vser32.h).
struct LineReport {
  std::uint64_t failures = 0;  // failed primitives so far; a rise means the line failed in between
  int lastReset = 0;
  int roundTripMicroseconds = -1;
  int lowLatency = -1;
  int latencyTimerMs = -1;
  std::string latencyNote;
};

// Nothing for a driver that does not report its line, or one not loaded.
std::optional<LineReport> DriverLineReport(const std::string& driverFile, int port);

// One settings value of a driver for one port number: "SerialPort" + "0".
struct DriverPortValue {
  int port = 0;
  std::string name;
  std::string text;
};

// The driver's own per-port settings values that are set, by port number and in
// the order the driver documents them; empty for a driver the table does not know
// or one that is not loaded.
std::vector<DriverPortValue> DriverPortValues(const std::string& driverFile);

}  // namespace vesk::tool
