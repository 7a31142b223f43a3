/*
 * Turns fault requests into armed state on a bus or one of its devices, and turns that state back
 * into requests. One table gives each kind its bus-file name and says whether it belongs to the
 * bus or to a device; ApplyFault picks its switch by that flag. ArmedFaults reads the same fields
 * in reverse, so what it lists can be handed to ApplyFault again.
 */
#include "fault_control.h"

#include <iterator>

namespace vsim {
namespace {

struct FaultKindName {
  int kind;
  const char* name;
  bool device;
};

// A new kind needs a row here, a case in the matching switch of ApplyFault and a line in
// ArmedFaults. No kind may be 0, since FaultKindByName returns 0 for an unknown name.
constexpr FaultKindName kFaultNames[] = {
    {VSIM_FAULT_NO_PRESENCE, "no_presence", false},
    {VSIM_FAULT_RESET_AGAIN, "reset_again", false},
    {VSIM_FAULT_PORT_SHORTED, "port_shorted", false},
    {VSIM_FAULT_FLIP_SLOT, "flip_slot", false},
    {VSIM_FAULT_FLIP_RATE, "flip_rate", false},
    {VSIM_FAULT_POWER_LOSS, "power_loss", false},
    {VSIM_FAULT_PORT_SETUP, "port_setup", false},
    {VSIM_FAULT_CORRUPT_CRC, "corrupt_crc", true},
    {VSIM_FAULT_SLOW_PROGRAM, "slow_program", true},
    {VSIM_FAULT_STUCK_BYTE, "stuck_byte", true},
    {VSIM_FAULT_DROP_AFTER_RESETS, "drop_after_resets", true},
    {VSIM_FAULT_COPY_FAILS, "copy_fails", true},
    {VSIM_FAULT_POWER_LOSS_PULSES, "power_loss_pulses", false},
};

const FaultKindName* Find(int kind) {
  for (const auto& entry : kFaultNames) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

// A fault count as stored: a count of 0 means "every time" (-1).
int StoredCount(std::int32_t count) { return count <= 0 ? -1 : count; }
// Undoes StoredCount: a request of 0 is stored as -1 and reported as 0 again, while 3 stays 3 both
// ways. A stored 0 means not armed, so callers test for that before reporting.
std::int32_t ReportedCount(int stored) { return stored < 0 ? 0 : stored; }

}  // namespace

const char* FaultName(int kind) {
  const FaultKindName* entry = Find(kind);
  // An unknown kind gives an empty string rather than null, so the result can always be used as
  // text.
  return entry ? entry->name : "";
}

int FaultKindByName(const std::string& name) {
  for (const auto& entry : kFaultNames) {
    if (name == entry.name) return entry.kind;
  }
  return 0;
}

bool IsDeviceFault(int kind) {
  const FaultKindName* entry = Find(kind);
  return entry != nullptr && entry->device;
}

// Each value is checked before anything is stored, so a rejected fault leaves the bus as it was.
// Arming a kind again overwrites its earlier setting, except for stuck bytes, which add up.
std::optional<std::string> ApplyFault(Bus& bus, const VsimFault& fault) {
  const FaultKindName* entry = Find(fault.kind);
  if (entry == nullptr) return "unknown fault kind " + std::to_string(fault.kind);
  BusFaults& faults = bus.faults();
  // The flag must agree with the switch that handles the kind: a kind without a case there would
  // arm nothing and still return no error.
  if (!entry->device) {
    switch (fault.kind) {
      case VSIM_FAULT_NO_PRESENCE: faults.noPresence = StoredCount(fault.count); break;
      case VSIM_FAULT_RESET_AGAIN: faults.resetAgain = StoredCount(fault.count); break;
      case VSIM_FAULT_PORT_SHORTED: faults.portShorted = StoredCount(fault.count); break;
      case VSIM_FAULT_PORT_SETUP: faults.portSetupFails = true; break;
      case VSIM_FAULT_FLIP_SLOT:
        // 0 is a valid index, so a negative flipSlotIn is what marks this fault as not armed.
        if (fault.value < 0) return std::string("flip_slot needs a slot index of 0 or more");
        faults.flipSlotIn = fault.value;
        break;
      case VSIM_FAULT_FLIP_RATE:
        if (fault.value < 0 || fault.value > 1'000'000) return std::string("flip_rate needs 0..1000000 per million");
        faults.flipRatePpm = static_cast<std::uint32_t>(fault.value);
        faults.SeedFlips(fault.seed);
        break;
      case VSIM_FAULT_POWER_LOSS:
        if (fault.value < 0) return std::string("power_loss needs a slot count of 0 or more");
        faults.powerLossIn = fault.value;
        // A new countdown starts with powerLost cleared. The slot and pulse countdowns are
        // separate fields, and setting one leaves the other running.
        faults.powerLost = false;
        break;
      case VSIM_FAULT_POWER_LOSS_PULSES:
        if (fault.value < 0) return std::string("power_loss_pulses needs a pulse count of 0 or more");
        faults.powerLossInPulses = fault.value;
        faults.powerLost = false;
        break;
    }
    return std::nullopt;
  }
  // Only device faults use the device index; bus faults ignore it.
  Device* device = bus.DeviceAt(fault.device);
  if (device == nullptr) return "fault " + std::string(entry->name) + ": no device " + std::to_string(fault.device);
  DeviceFaults& df = device->faults();
  switch (fault.kind) {
    case VSIM_FAULT_CORRUPT_CRC: df.corruptCrc = StoredCount(fault.count); break;
    case VSIM_FAULT_SLOW_PROGRAM:
      // 0 is refused because a stored 0 means no limit. With 3, a pulse that should take an EPROM
      // byte from 0xFF to 0x00 clears only the three lowest set bits and leaves 0xF8, so further
      // pulses are needed.
      if (fault.value < 1 || fault.value > 8) return std::string("slow_program needs 1..8 bits per pulse");
      df.bitsPerPulse = fault.value;
      break;
    case VSIM_FAULT_STUCK_BYTE:
      if (fault.value < 0) return std::string("stuck_byte needs an address of 0 or more");
      df.stuckBytes.push_back({fault.status_memory != 0, static_cast<std::uint32_t>(fault.value)});
      break;
    case VSIM_FAULT_DROP_AFTER_RESETS:
      if (fault.value < 1) return std::string("drop_after_resets needs 1 or more resets");
      df.dropAfterResets = fault.value;
      break;
    case VSIM_FAULT_COPY_FAILS: df.copyFailures = StoredCount(fault.count); break;
  }
  return std::nullopt;
}

std::vector<VsimFault> ArmedFaults(Bus& bus) {
  std::vector<VsimFault> armed;
  const BusFaults& f = bus.faults();
  // Returns a pointer into the vector so that the caller can set one more field, such as the seed.
  // The next add may move the elements, so the pointer must be used at once.
  auto add = [&armed](int kind, int device, std::int32_t count, std::int32_t value) {
    VsimFault fault{};
    fault.kind = kind;
    fault.device = device;
    fault.count = count;
    fault.value = value;
    armed.push_back(fault);
    return &armed.back();
  };
  // Bus faults are listed with device -1. Counts are armed when not 0, as -1 stands for every
  // time; countdowns are armed from 0 upwards.
  if (f.noPresence != 0) add(VSIM_FAULT_NO_PRESENCE, -1, ReportedCount(f.noPresence), 0);
  if (f.resetAgain != 0) add(VSIM_FAULT_RESET_AGAIN, -1, ReportedCount(f.resetAgain), 0);
  if (f.portShorted != 0) add(VSIM_FAULT_PORT_SHORTED, -1, ReportedCount(f.portShorted), 0);
  if (f.portSetupFails) add(VSIM_FAULT_PORT_SETUP, -1, 0, 0);
  if (f.flipSlotIn >= 0) add(VSIM_FAULT_FLIP_SLOT, -1, 0, static_cast<std::int32_t>(f.flipSlotIn));
  if (f.flipRatePpm != 0) add(VSIM_FAULT_FLIP_RATE, -1, 0, static_cast<std::int32_t>(f.flipRatePpm))->seed = f.flipSeed;
  if (f.powerLossIn >= 0) add(VSIM_FAULT_POWER_LOSS, -1, 0, static_cast<std::int32_t>(f.powerLossIn));
  if (f.powerLossInPulses >= 0) {
    add(VSIM_FAULT_POWER_LOSS_PULSES, -1, 0, static_cast<std::int32_t>(f.powerLossInPulses));
  }
  for (int i = 0; i < bus.DeviceCount(); ++i) {
    const DeviceFaults& df = bus.DeviceAt(i)->faults();
    if (df.corruptCrc != 0) add(VSIM_FAULT_CORRUPT_CRC, i, ReportedCount(df.corruptCrc), 0);
    if (df.bitsPerPulse != 0) add(VSIM_FAULT_SLOW_PROGRAM, i, 0, df.bitsPerPulse);
    // Each stuck byte becomes a request of its own, so one device can appear several times with
    // this kind.
    for (const StuckByte& stuck : df.stuckBytes) {
      add(VSIM_FAULT_STUCK_BYTE, i, 0, static_cast<std::int32_t>(stuck.address))->status_memory = stuck.statusMemory;
    }
    if (df.dropAfterResets != 0) add(VSIM_FAULT_DROP_AFTER_RESETS, i, 0, df.dropAfterResets);
    if (df.copyFailures != 0) add(VSIM_FAULT_COPY_FAILS, i, ReportedCount(df.copyFailures), 0);
  }
  return armed;
}

}  // namespace vsim
