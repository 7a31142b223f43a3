// Linked into a test program of the simulated bus, this runs all its sessions over
// the serial line driver and the line emulator.
#include "serial_bus_link.h"

namespace {
const bool installed = (vser::testing::InstallSerialBusLink(), true);
}  // namespace
