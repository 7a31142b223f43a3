/*
 * Picks the model class for a family's memory kind and builds it through that model's factory. The
 * factories are declared here rather than in a header, so each declaration must match the
 * definition in its model's file or linking fails.
 */
#include "memory_models.h"

namespace vsim {

// One factory per model file.
std::unique_ptr<MemoryModel> MakeNvramModel(const FamilyGeometry&, DeviceMemory&, DeviceFaults&, MemoryEvents&);
std::unique_ptr<MemoryModel> MakeEpromModel(const FamilyGeometry&, DeviceMemory&, DeviceFaults&, MemoryEvents&);
std::unique_ptr<MemoryModel> MakeOnePageEepromModel(const FamilyGeometry&, DeviceMemory&, DeviceFaults&, MemoryEvents&);
std::unique_ptr<MemoryModel> MakePageEepromModel(const FamilyGeometry&, DeviceMemory&, DeviceFaults&, MemoryEvents&);
std::unique_ptr<MemoryModel> MakeEightBytePageModel(const FamilyGeometry&, DeviceMemory&, DeviceFaults&, MemoryEvents&);

// The model keeps references to all four arguments, so they must outlive it.
std::unique_ptr<MemoryModel> MakeMemoryModel(const FamilyGeometry& geometry, DeviceMemory& memory,
                                             DeviceFaults& faults, MemoryEvents& events) {
  switch (geometry.memoryKind) {
    case 1:
    // Kinds sharing a factory are told apart inside the model by geometry.memoryKind, as the EPROM
    // model does for its CRC.
    case 6: return MakeNvramModel(geometry, memory, faults, events);
    case 2:
    case 3:
    case 4: return MakeEpromModel(geometry, memory, faults, events);
    case 5: return MakeOnePageEepromModel(geometry, memory, faults, events);
    case 7:
    case 8:
    case 10: return MakePageEepromModel(geometry, memory, faults, events);
    case 9: return MakeEightBytePageModel(geometry, memory, faults, events);
    // Kind 0 ends here, so callers must expect null.
    default: return nullptr;
  }
}

}  // namespace vsim
