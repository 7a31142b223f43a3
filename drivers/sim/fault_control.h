// Faults as the control entries and bus files name them: applying a VsimFault to a
// bus, listing the faults still armed, and the names used in bus files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bus.h"
#include "vsim32.h"

namespace vsim {

// Arms the fault; an error text when the fault is not valid for this bus.
std::optional<std::string> ApplyFault(Bus& bus, const VsimFault& fault);

// The faults still armed on the bus and its devices (for saving a bus file).
std::vector<VsimFault> ArmedFaults(Bus& bus);

// Bus-file names of the fault kinds ("reset_again", "stuck_byte", ...).
const char* FaultName(int kind);
int FaultKindByName(const std::string& name);  // 0 when unknown
std::string FaultKindNames();                  // every name, comma-separated, for messages
bool IsDeviceFault(int kind);

}  // namespace vsim
