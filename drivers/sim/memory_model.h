// The memory side of a device: entered when the device is selected by a ROM
// command, written as a byte-level coroutine (byte_task.h). One model per memory
// kind (memory_models.h); devices without memory have none.
#pragma once

#include <cstdint>
#include <memory>

#include "byte_task.h"
#include "device_state.h"
#include "family_geometry.h"

namespace vsim {

// What memory changes the bus needs to hear of (counters, write-back).
class MemoryEvents {
 public:
  virtual ~MemoryEvents() = default;
  virtual void CopyCompleted() = 0;
  virtual void BytesProgrammed() = 0;
};

class MemoryModel {
 public:
  MemoryModel(const FamilyGeometry& geometry, DeviceMemory& memory, DeviceFaults& faults, MemoryEvents& events)
      : geometry_(geometry), memory_(memory), faults_(faults), events_(events) {}
  virtual ~MemoryModel() = default;
  MemoryModel(const MemoryModel&) = delete;
  MemoryModel& operator=(const MemoryModel&) = delete;

  // A ROM command selected the device at `speed`.
  void Select(Speed speed) {
    speed_ = speed;
    task_ = Run();
    task_.Start();
  }
  // A reset or power loss ends the running function; volatile state may go.
  void Deselect() {
    task_ = ByteTask();
    OnDeselect();
  }
  std::uint8_t Output() const { return task_.Output(); }
  void Input(std::uint8_t line) { task_.Input(line); }

  virtual void ProgramPulse() {}
  virtual void LevelChanged(bool held) { (void)held; }
  // Power lost: the scratchpad and every pending operation are gone.
  virtual void PowerLost() { Deselect(); }

 protected:
  virtual ByteTask Run() = 0;
  virtual void OnDeselect() {}

  // A CRC byte as the device sends it (inverted while the corrupt-CRC fault strikes).
  std::uint8_t CrcOut(std::uint8_t byte) { return Strike(faults_.corruptCrc) ? static_cast<std::uint8_t>(~byte) : byte; }
  // True when a copy may complete (the copy-fails fault has no strike left).
  bool CopyAllowed() { return !Strike(faults_.copyFailures); }

  const FamilyGeometry& geometry_;
  DeviceMemory& memory_;
  DeviceFaults& faults_;
  MemoryEvents& events_;
  Speed speed_ = Speed::Normal;

 private:
  ByteTask task_;
};

}  // namespace vsim
