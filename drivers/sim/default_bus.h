// The built-in bus used when nothing is configured: one device of every family
// with memory and two without.
#pragma once

#include "bus_file.h"

namespace vsim {

BusDescription DefaultBusDescription();

}  // namespace vsim
