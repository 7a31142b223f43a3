// The simulated bus reached through the serial line driver (vser32) and a pseudo
// terminal served by the line emulator in this process. Installing it
// (InstallSerialBusLink, or linking install_serial_link.cpp) makes every
// SimulatedBus of the test program run its session over the serial line.
#pragma once

#include <memory>
#include <string>

#include "emulator/line_answerer.h"
#include "emulator/pty_line.h"
#include "support/simulated_bus.h"

namespace vser::testing {

class SerialBusLink : public vesk::testing::BusLink {
 public:
  SerialBusLink();
  ~SerialBusLink() override;

  std::string DriverBaseName() const override { return "vser32"; }
  // Opens a line for the port and names its terminal as the port's serial device.
  bool Connect(int portNumber) override;
  void* ControlEntry(const char* name) const override;

  emulator::LineAnswerer& answerer() { return *answerer_; }
  emulator::PtyLine& line() { return *line_; }

  // The link of the SimulatedBus that connected last; null before.
  static SerialBusLink* Current();

 private:
  std::unique_ptr<emulator::LineAnswerer> answerer_;
  std::unique_ptr<emulator::PtyLine> line_;
};

void InstallSerialBusLink();

}  // namespace vser::testing
