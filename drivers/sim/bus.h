// One simulated bus (one port): its devices, the port speed and line level, the
// time-slot model, faults and accounting.
//
// A slot costs what the devices still taking part cost: the bus keeps the list of
// devices that are listening (those that took the last reset and have not dropped
// out since: a search pass they lost, a match for another device, a command they do
// not answer), and only those drive and sample a slot. A reset reaches every
// device. With no fault armed, a slot does no fault work beyond two comparisons.
//
// Two steps that every device takes alike are run by the bus for all of them at
// once: the ROM command after a reset (its 8 bits are gathered once, then handed
// to each device reset), and the search (the ROM numbers of the searching devices
// are kept packed; each search bit costs one pass over the devices still in the
// search, and the two bits they drive come from the AND and OR of their numbers).
// A group whose speed is not the bus's does not hear a slot, as its devices would
// not. When a reset at overdrive speed leaves a normal-speed group running, its
// devices go back to the slot-by-slot path with their progress.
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
  // Devices taking part in slots: listening one by one, waiting for the ROM command
  // or searching (for tests of the slot cost).
  int ListeningCount() const { return static_cast<int>(listening_.size() + awaiting_.size() + searching_.size()); }
  // A device leaves every list (taken off the bus, removed).
  void Forget(const Device* device);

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

  struct Searcher {
    std::uint64_t rom;  // bit p is ROM bit p
    Device* device;
  };
  void DispatchRomCommand();
  void AdvanceSearch(bool line);
  void ResumeGroupsOneByOne();
  void DropEveryList();

  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<Device*> listening_;          // see above
  std::vector<Device*> awaiting_;           // reset at awaitingSpeed_, before their ROM command
  Speed awaitingSpeed_ = Speed::Normal;
  std::uint8_t commandShift_ = 0;
  int commandBits_ = 0;
  std::vector<Searcher> searching_;         // in a search at searchSpeed_
  Speed searchSpeed_ = Speed::Normal;
  int searchPosition_ = 0;
  int searchPhase_ = 0;                     // 0 bit, 1 complement, 2 direction
  std::uint64_t searchAnd_ = 0;             // AND and OR of the searchers' numbers
  std::uint64_t searchOr_ = 0;
  std::map<RomNumber, int> roms_;           // ROM number -> devices with it
  BusFaults faults_;
  VsimCounters counters_{};
  Speed speed_ = Speed::Normal;
  bool levelHeld_ = false;
  bool memoryChanged_ = false;
};

}  // namespace vsim
