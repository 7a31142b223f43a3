// Whether the line of a session failed while a command ran. The library's search
// ends in "no more devices" both when the bus has none left and when the line
// failed part way (a pulled cable, a line without the circuit): a driver that
// watches its line counts its failures, and a command that watches them tells the
// two apart and reports the driver's reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::tool {

class LineWatch {
 public:
  // Starts watching the line of the open session `session`.
  explicit LineWatch(int session);
  // The driver's reason when its line failed since the watch began; empty when it
  // did not, or when the driver does not watch its line.
  std::string TroubleSince() const;

 private:
  std::optional<std::string> driverFile_;
  int port_ = 0;
  std::optional<std::uint64_t> failuresAtStart_;
};

}  // namespace vesk::tool
