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
  if (Strike(faults_.resetAgain)) return 3;
  if (Strike(faults_.noPresence)) return 0;
  if (!Powered()) return 0;
  bool presence = false;
  ResumeGroupsOneByOne();
  listening_.clear();
  awaitingSpeed_ = speed_;
  commandShift_ = 0;
  commandBits_ = 0;
  for (auto& device : devices_) {
    // A device at normal speed does not take an overdrive reset for a reset; an
    // overdrive device takes a normal-speed reset and returns to normal speed.
    if (!device->attached()) continue;
    if (speed_ == Speed::Overdrive && device->speed() != Speed::Overdrive) {
      // Not reset, but whatever exchange it is in goes on.
      if (device->Listening()) listening_.push_back(device.get());
      continue;
    }
    device->Reset(speed_);
    if (device->AwaitingRomCommand()) awaiting_.push_back(device.get());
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
  if (faults_.powerLossIn >= 0 && faults_.powerLossIn-- == 0) {
    faults_.powerLost = true;
    for (auto& device : devices_) device->PowerLost();
    DropEveryList();
  }
}

// The groups' progress is handed to their devices, which then take slots one by
// one (a reset that not every device of a group hears, or a search bit given while
// the group is waiting: rare, so the slow path is fine there).
void Bus::ResumeGroupsOneByOne() {
  for (Device* device : awaiting_) {
    device->SetRomCommandProgress(commandShift_, commandBits_);
    listening_.push_back(device);
  }
  awaiting_.clear();
  for (const Searcher& searcher : searching_) {
    searcher.device->SetSearchProgress(searchPosition_, searchPhase_);
    listening_.push_back(searcher.device);
  }
  searching_.clear();
}

void Bus::DropEveryList() {
  listening_.clear();
  awaiting_.clear();
  searching_.clear();
}

void Bus::DispatchRomCommand() {
  const std::uint8_t command = commandShift_;
  commandShift_ = 0;
  commandBits_ = 0;
  const bool newSearch = searching_.empty();
  for (Device* device : awaiting_) {
    device->TakeRomCommand(command);
    if (device->Searching() && newSearch) {
      std::uint64_t rom = 0;
      for (int i = 7; i >= 0; --i) rom = (rom << 8) | device->rom()[static_cast<std::size_t>(i)];
      searching_.push_back({rom, device});
    } else if (device->Listening()) {
      listening_.push_back(device);
    }
  }
  awaiting_.clear();
  if (!searching_.empty() && newSearch) {
    searchSpeed_ = awaitingSpeed_;
    searchPosition_ = 0;
    searchPhase_ = 0;
    searchAnd_ = ~std::uint64_t{0};
    searchOr_ = 0;
    for (const Searcher& searcher : searching_) {
      searchAnd_ &= searcher.rom;
      searchOr_ |= searcher.rom;
    }
  }
}

void Bus::AdvanceSearch(bool line) {
  if (searchPhase_ < 2) {
    ++searchPhase_;
    return;
  }
  searchPhase_ = 0;
  // The master wrote the direction: the devices whose bit differs drop out.
  const std::uint64_t mask = std::uint64_t{1} << searchPosition_;
  const std::uint64_t wanted = line ? mask : 0;
  std::size_t kept = 0;
  std::uint64_t all = ~std::uint64_t{0};
  std::uint64_t any = 0;
  for (const Searcher& searcher : searching_) {
    if ((searcher.rom & mask) == wanted) {
      searching_[kept++] = searcher;
      all &= searcher.rom;
      any |= searcher.rom;
    } else {
      searcher.device->SearchLost();
    }
  }
  searching_.resize(kept);
  searchAnd_ = all;
  searchOr_ = any;
  if (++searchPosition_ == 64) {
    for (const Searcher& searcher : searching_) {
      searcher.device->SearchWon();
      listening_.push_back(searcher.device);
    }
    searching_.clear();
  }
}

bool Bus::Slot(bool masterBit) {
  CountSlot();
  const bool flips = faults_.SlotFlipsArmed() && faults_.NextSlotFlips();
  if (!Powered()) return masterBit != flips;
  bool line = masterBit;
  for (Device* device : listening_) {
    if (device->Hears(speed_) && !device->Drive()) line = false;
  }
  const bool searchHears = !searching_.empty() && searchSpeed_ == speed_;
  if (searchHears && searchPhase_ < 2) {
    // Bit: low when a searcher has 0 there; complement: low when one has 1.
    const std::uint64_t mask = std::uint64_t{1} << searchPosition_;
    if (searchPhase_ == 0 ? (searchAnd_ & mask) == 0 : (searchOr_ & mask) != 0) line = false;
  }
  line = line != flips;
  // Sample, and drop the devices that stopped listening, in one pass.
  std::size_t kept = 0;
  for (Device* device : listening_) {
    if (device->Hears(speed_)) device->Sample(line);
    if (device->Listening()) listening_[kept++] = device;
  }
  listening_.resize(kept);
  if (searchHears) AdvanceSearch(line);
  if (!awaiting_.empty() && awaitingSpeed_ == speed_) {
    commandShift_ = static_cast<std::uint8_t>(commandShift_ | (line << commandBits_));
    if (++commandBits_ == 8) DispatchRomCommand();
  }
  return line;
}

std::uint8_t Bus::TouchByte(std::uint8_t byte) {
  ++counters_.touch_bytes;
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) {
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
  for (Device* device : listening_) device->ProgramPulse();
}

void Bus::SetLevel(bool held) {
  if (held == levelHeld_) return;
  levelHeld_ = held;
  if (held) ++counters_.level_holds;
  if (!Powered()) return;
  for (Device* device : listening_) device->LevelChanged(held);
}

void Bus::Clear() {
  DropEveryList();
  roms_.clear();
  devices_.clear();
  ClearFaults();
  ResetCounters();
  speed_ = Speed::Normal;
  levelHeld_ = false;
  memoryChanged_ = false;
}

int Bus::AddDevice(DeviceSpec spec) {
  ++roms_[spec.rom];
  devices_.push_back(std::make_unique<Device>(std::move(spec), *this));
  return DeviceCount() - 1;
}

bool Bus::RemoveDevice(int index) {
  if (index < 0 || index >= DeviceCount()) return false;
  const auto device = devices_.begin() + index;
  Forget(device->get());
  if (const auto rom = roms_.find((*device)->rom()); rom != roms_.end() && --rom->second == 0) roms_.erase(rom);
  devices_.erase(device);
  return true;
}

void Bus::Forget(const Device* device) {
  std::erase(listening_, device);
  std::erase(awaiting_, device);
  std::erase_if(searching_, [device](const Searcher& searcher) { return searcher.device == device; });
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
