// The simulated bus reached through the serial line driver (vser32) and a line
// served by the line emulator in this process: a pseudo terminal on POSIX; under
// Wine the far side of a relay on COM7, the driver on COM8 (the relay program,
// vser_line_emulator --relay, maps both and starts the test). Installing it
// (InstallSerialBusLink, or linking install_serial_link.cpp) makes every
// SimulatedBus of the test program run its session over the serial line.
#pragma once

#include <memory>
#include <string>

#include "emulator/line_answerer.h"
#include "support/simulated_bus.h"
#if defined(_WIN32)
#include "emulator/com_relay_line.h"
#else
#include "emulator/pty_line.h"
#endif

namespace vser::testing {

#if defined(_WIN32)
using TestLine = emulator::ComRelayLine;
#else
using TestLine = emulator::PtyLine;
#endif

class SerialBusLink : public vesk::testing::BusLink {
 public:
  SerialBusLink();
  ~SerialBusLink() override;

  std::string DriverBaseName() const override { return "vser32"; }
  // Opens a line for the port and names its terminal as the port's serial device.
  bool Connect(int portNumber) override;
  void* ControlEntry(const char* name) const override;

  emulator::LineAnswerer& answerer() { return *answerer_; }
  TestLine& line() { return *line_; }

  // The link of the SimulatedBus that connected last; null before.
  static SerialBusLink* Current();

 private:
  std::unique_ptr<emulator::LineAnswerer> answerer_;
  std::unique_ptr<TestLine> line_;
};

void InstallSerialBusLink();

}  // namespace vser::testing
