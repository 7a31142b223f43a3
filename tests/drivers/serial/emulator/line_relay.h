// Two pseudo terminals joined by a relay (POSIX): what the driver sends on the
// first goes to the second as relay messages (relay_frame.h) with the frame it
// was sent in; what the far end writes on the second comes back on the first as
// it is. The far end, a program that cannot see the first terminal's settings,
// reads the second.
#pragma once

#include <memory>
#include <string>

#include "pty_line.h"

namespace vser::emulator {

class LineRelay {
 public:
  static std::unique_ptr<LineRelay> Open(std::string& error);
  ~LineRelay();

  const std::string& driverSide() const { return driverLine_->devicePath(); }
  const std::string& farSide() const { return farLine_->devicePath(); }

 private:
  class ToFarEnd;
  class ToDriver;
  LineRelay();

  std::unique_ptr<ToFarEnd> toFarEnd_;
  std::unique_ptr<ToDriver> toDriver_;
  std::unique_ptr<PtyLine> driverLine_;
  std::unique_ptr<PtyLine> farLine_;
};

}  // namespace vser::emulator
