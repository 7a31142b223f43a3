// The composition root: the one place that wires the library's subsystems
// together. Every other folder depends only on those below it
// (platform <- dispatch <- family <- bus <- fs <- job); this folder sits above
// them all and is named by none of them.
#pragma once

#include "dispatch/driver_table.h"

namespace vesk {

// The library's own routine for every Generic slot of the DriverTable (the other
// slots null), handed to the loader at attach.
const DriverTable& GenericRoutines();

// Returns every subsystem's process-wide state to what a freshly loaded library
// holds. Runs first at each attach.
void ResetSubsystemsAtAttach();

}  // namespace vesk
