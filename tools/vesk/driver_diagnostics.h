// What the tool knows of the port drivers of this package beyond the entries every
// driver has: the entry that keeps the reason of a driver's last failure, and the
// driver's own settings values, one per port number (such as "SerialPort0"). The
// driver is recognised by the error entry it exports, so a driver file of any name
// or folder is recognised; a driver the table does not know has neither.
#pragma once

#include <string>
#include <vector>

namespace vesk::tool {

// The reason the loaded driver `driverFile` (a TYPEn value) keeps for its last
// failure on `port` (a driver with one text for all ports gives that), or empty
// when it is not loaded, keeps none, or has nothing to say.
std::string LastDriverError(const std::string& driverFile, int port);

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
