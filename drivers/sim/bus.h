// One simulated bus (one port): its devices, the port speed and line level, the
// time-slot model, faults and accounting.
//
// A slot costs what the devices still taking part cost: the bus keeps the list of
// devices that are listening (those that took the last reset and have not dropped
// out since: a search pass they lost, a match for another device, a command they do
// not answer), and only those drive and sample a slot. A reset reaches every
// device. With no fault armed, a slot does no fault work beyond two comparisons.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "bus_faults.h"
#include "device.h"
#include "vsim32.h"

namespace vsim {

class Bus : public MemoryEvents {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // ---- the bus as the port driver entries see it ----
  // Reset results: 1 presence, 0 no device, 3 reset again, 4 port shorted.
  int Reset();
  bool Slot(bool masterBit);
  std::uint8_t TouchByte(std::uint8_t byte);
  bool TouchBit(bool bit);
  void ProgramPulse();
  void SetLevel(bool held);
  bool LevelHeld() const { return levelHeld_; }
  Speed speed() const { return speed_; }
  void SetSpeed(Speed speed) { speed_ = speed; }
  bool PortReady() const { return !faults_.portSetupFails; }

  // ---- building the bus ----
  void Clear();
  int AddDevice(DeviceSpec spec);  // index of the new device
  bool RemoveDevice(int index);
  int DeviceCount() const { return static_cast<int>(devices_.size()); }
  Device* DeviceAt(int index);
  // Whether a device with this ROM number is on the bus (without a walk over them).
  bool HasRom(const RomNumber& rom) const { return roms_.count(rom) != 0; }
  // Devices in the listening list (for tests of the slot cost).
  int ListeningCount() const { return static_cast<int>(listening_.size()); }

  BusFaults& faults() { return faults_; }
  const BusFaults& faults() const { return faults_; }
  void ClearFaults();
  const VsimCounters& counters() const { return counters_; }
  VsimCounters& counters() { return counters_; }
  void ResetCounters() { counters_ = VsimCounters{}; }

  // Device memory changed since the last MarkSaved (through a copy or a pulse).
  bool MemoryChanged() const { return memoryChanged_; }
  void MarkMemoryChanged() { memoryChanged_ = true; }
  void MarkSaved() { memoryChanged_ = false; }

  // MemoryEvents
  void CopyCompleted() override;
  void BytesProgrammed() override;

 private:
  bool Powered() const { return !faults_.powerLost; }
  void CountSlot();

  void ForgetListening(const Device* device);

  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<Device*> listening_;          // see above
  std::map<RomNumber, int> roms_;           // ROM number -> devices with it
  BusFaults faults_;
  VsimCounters counters_{};
  Speed speed_ = Speed::Normal;
  bool levelHeld_ = false;
  bool memoryChanged_ = false;
};

}  // namespace vsim
