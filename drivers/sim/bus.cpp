/*
 * Simulates the master's side of the bus: each call adds its cost to the counters, applies the
 * armed faults, then passes the event to the devices. Touch calls are built from Slot, which lets
 * the hearing devices pull the line down and then shows them the result. Lost power is shared
 * state: CountSlot or ProgramPulse can set it, after which slots, pulses, level changes and resets
 * no longer reach the devices until the faults are cleared.
 */
#include "bus.h"

#include "timings.h"

namespace vsim {

int Bus::Reset() {
  if (speed_ == Speed::Normal) {
    ++counters_.resets_normal;
    counters_.bus_time_ns += timing::kResetNormalNs;
  } else {
    ++counters_.resets_overdrive;
    counters_.bus_time_ns += timing::kResetOverdriveNs;
  }
  // A faulted reset never reaches the devices.
  if (Strike(faults_.portShorted)) return 4;
  // The order decides which result is reported when several reset faults are armed: shorted port,
  // then reset again, then no presence.
  if (Strike(faults_.resetAgain)) return 3;
  if (Strike(faults_.noPresence)) return 0;
  if (!Powered()) return 0;
  bool presence = false;
  for (auto& device : devices_) {
    // A device at normal speed does not take an overdrive reset for a reset; an
    // overdrive device takes a normal-speed reset and returns to normal speed.
    if (!device->attached()) continue;
    if (speed_ == Speed::Overdrive && device->speed() != Speed::Overdrive) continue;
    device->Reset(speed_);
    // Attachment is read again because Reset may have detached the device, which then gives no
    // presence.
    presence = presence || device->attached();
  }
  return presence ? 1 : 0;
}

void Bus::CountSlot() {
  if (speed_ == Speed::Normal) {
    ++counters_.slots_normal;
    counters_.bus_time_ns += timing::kSlotNormalNs;
  } else {
    ++counters_.slots_overdrive;
    counters_.bus_time_ns += timing::kSlotOverdriveNs;
  }
  // The countdown is tested before it is lowered: with 2, two slots run and the third finds 0,
  // cuts the power before any bit is exchanged, and leaves -1, which is disarmed.
  if (faults_.powerLossIn >= 0 && faults_.powerLossIn-- == 0) {
    faults_.powerLost = true;
    for (auto& device : devices_) device->PowerLost();
  }
}

bool Bus::Slot(bool masterBit) {
  CountSlot();
  // Drawn before the power test, so the flip sequence advances on dead slots too.
  const bool flips = faults_.NextSlotFlips();
  if (!Powered()) return masterBit != flips;
  bool line = masterBit;
  // Driving and sampling are separate passes, so that each device samples the finished line,
  // including a flip, whatever its place in the list.
  for (auto& device : devices_) {
    if (device->Hears(speed_) && !device->Drive()) line = false;
  }
  line = line != flips;
  for (auto& device : devices_) {
    if (device->Hears(speed_)) device->Sample(line);
  }
  return line;
}

std::uint8_t Bus::TouchByte(std::uint8_t byte) {
  ++counters_.touch_bytes;
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Least significant bit first: 0x01 sends a 1 and then seven 0s, and each bit read back lands
    // at the position of the bit sent.
    if (Slot((byte >> bit) & 1)) result = static_cast<std::uint8_t>(result | (1u << bit));
  }
  return result;
}

bool Bus::TouchBit(bool bit) {
  ++counters_.touch_bits;
  return Slot(bit);
}

void Bus::ProgramPulse() {
  ++counters_.program_pulses;
  counters_.bus_time_ns += timing::kProgramPulseNs;
  if (faults_.PulseCutsPower()) {
    for (auto& device : devices_) device->PowerLost();
  }
  if (!Powered()) return;
  for (auto& device : devices_) device->ProgramPulse();
}

void Bus::SetLevel(bool held) {
  // Repeating the current level is no edge: it is neither counted nor passed on.
  if (held == levelHeld_) return;
  levelHeld_ = held;
  if (held) ++counters_.level_holds;
  if (!Powered()) return;
  for (auto& device : devices_) device->LevelChanged(held);
}

void Bus::Clear() {
  devices_.clear();
  ClearFaults();
  ResetCounters();
  speed_ = Speed::Normal;
  levelHeld_ = false;
  memoryChanged_ = false;
}

int Bus::AddDevice(DeviceSpec spec) {
  devices_.push_back(std::make_unique<Device>(std::move(spec), *this));
  return DeviceCount() - 1;
}

bool Bus::RemoveDevice(int index) {
  if (index < 0 || index >= DeviceCount()) return false;
  // Later devices move down by one, so indices held by callers go stale.
  devices_.erase(devices_.begin() + index);
  return true;
}

Device* Bus::DeviceAt(int index) {
  if (index < 0 || index >= DeviceCount()) return nullptr;
  return devices_[static_cast<std::size_t>(index)].get();
}

void Bus::ClearFaults() {
  faults_ = BusFaults{};
  for (auto& device : devices_) device->faults() = DeviceFaults{};
}

void Bus::CopyCompleted() {
  ++counters_.copies_completed;
  memoryChanged_ = true;
}

void Bus::BytesProgrammed() {
  ++counters_.bytes_programmed;
  memoryChanged_ = true;
}

}  // namespace vsim
