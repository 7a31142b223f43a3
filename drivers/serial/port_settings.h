// Which serial device a port number uses, from the driver's own values in the
// settings the library reads (the current user's key "Software\Corvane\Vantor
// Drivers": the registry on Windows, the settings file on POSIX):
//
//   "SerialPort<n>"    the device of port n (0..15): "/dev/ttyUSB0", "COM3"
//   "SerialPullup<n>"  the control line that switches the circuit's strong
//                      pull-up: "RTS" or "DTR"; missing or "none": no pull-up
//
// Values are read when a session on the port starts without the port open already.
#pragma once

#include <optional>
#include <string>

#include "serial_port.h"

namespace vser {

struct PortSettings {
  std::string device;
  PullupLine pullup = PullupLine::None;
};

// The name of a port's value, such as "SerialPort3".
std::string DeviceValueName(int port);
std::string PullupValueName(int port);

// Nothing (and the reason in `error`) when the port has no device configured or a
// value cannot be used.
std::optional<PortSettings> ReadPortSettings(int port, std::string& error);

}  // namespace vser
