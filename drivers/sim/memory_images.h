// Sizes and default contents of a device's memory images.
#pragma once

#include <optional>
#include <string>

#include "device_state.h"
#include "family_geometry.h"

namespace vsim {

// Fills every empty image with the family's default contents: EPROM data and status
// memory all 0xFF (unprogrammed; status 0xFF = not redirected, not protected),
// rewritable memory and extra bytes 0x00. Families without a model get no images.
void CompleteMemory(const FamilyGeometry* geometry, DeviceMemory& memory);

// A description of the first image whose size does not fit the family, or nothing.
std::optional<std::string> MemorySizeProblem(const FamilyGeometry* geometry, const DeviceMemory& memory);

}  // namespace vsim
