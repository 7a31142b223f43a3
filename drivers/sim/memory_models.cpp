#include "memory_models.h"

namespace vsim {

std::unique_ptr<MemoryModel> MakeMemoryModel(const FamilyGeometry& geometry, DeviceMemory& memory,
                                             DeviceFaults& faults, MemoryEvents& events) {
  (void)geometry;
  (void)memory;
  (void)faults;
  (void)events;
  return nullptr;  // memory models follow the ROM level
}

}  // namespace vsim
