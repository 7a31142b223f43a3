// The memory model of each memory kind.
#pragma once

#include <memory>

#include "memory_model.h"

namespace vsim {

// Null for families without modelled memory (kind 0).
std::unique_ptr<MemoryModel> MakeMemoryModel(const FamilyGeometry& geometry, DeviceMemory& memory,
                                             DeviceFaults& faults, MemoryEvents& events);

}  // namespace vsim
