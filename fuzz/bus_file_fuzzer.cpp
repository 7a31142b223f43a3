// The simulator's bus-file reader on arbitrary text. Whatever it accepts must
// survive a write and a read back: the text written for the bus parses again and
// gives the same text once more (the written form is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bus_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vsim::BusDescription description;
  std::string error;
  if (!vsim::ParseBusText(text, description, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  vsim::Bus bus;
  if (!vsim::InstallBus(bus, description, error)) std::abort();  // a parsed file always installs
  const std::string written = vsim::BusToText(bus);
  vsim::BusDescription again;
  if (!vsim::ParseBusText(written, again, error)) std::abort();
  if (again.devices.size() != description.devices.size()) std::abort();
  vsim::Bus reread;
  if (!vsim::InstallBus(reread, again, error)) std::abort();
  if (vsim::BusToText(reread) != written) std::abort();
  return 0;
}
