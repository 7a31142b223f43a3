// A device on the simulated bus: the ROM level (search, match, skip, read ROM,
// overdrive) at the level of single time slots, and its memory model once it is
// selected.
//
// Every slot runs in two steps for all devices that hear it: Drive() gives the
// level the device drives (false = pulls the line low), then Sample() gives the
// line as it settled (the wired-AND of the master and every device).
#pragma once

#include <memory>

#include "device_state.h"
#include "family_geometry.h"
#include "memory_model.h"
#include "rom_number.h"

namespace vsim {

// Everything a device is made from (bus files, control entries, the default bus).
struct DeviceSpec {
  RomNumber rom{};
  bool alarm = false;
  bool attached = true;
  DeviceMemory memory;  // sizes must match the family's geometry (or be empty: default contents)
  DeviceFaults faults;
};

class Device {
 public:
  Device(DeviceSpec spec, MemoryEvents& events);

  const RomNumber& rom() const { return spec_.rom; }
  const FamilyGeometry* geometry() const { return geometry_; }
  const DeviceSpec& spec() const { return spec_; }
  DeviceMemory& memory() { return spec_.memory; }
  DeviceFaults& faults() { return spec_.faults; }
  bool alarm() const { return spec_.alarm; }
  void setAlarm(bool alarm) { spec_.alarm = alarm; }
  bool attached() const { return spec_.attached; }
  void setAttached(bool attached);
  Speed speed() const { return speed_; }

  // True when the device takes part in a slot or reset at this speed.
  bool Hears(Speed speed) const { return spec_.attached && speed_ == speed; }
  // True while slots can still change or be changed by the device: it is on the
  // bus and has not dropped out since the last reset.
  bool Listening() const { return spec_.attached && state_ != State::Idle; }
  // A reset the device hears: it answers with presence and waits for a ROM command.
  // A normal-speed reset also brings an overdrive device back to normal speed.
  void Reset(Speed speed);
  bool Drive();
  void Sample(bool line);

  // The bus runs the ROM command and the search of many devices itself (bus.h):
  // these hand the device the outcome, or its progress when the bus gives a
  // group back to the slot-by-slot path.
  bool AwaitingRomCommand() const { return spec_.attached && state_ == State::RomCommand; }
  bool Searching() const { return spec_.attached && state_ == State::Search; }
  void TakeRomCommand(std::uint8_t command) { RomCommandReceived(command); }
  void SetRomCommandProgress(std::uint8_t shift, int bits);
  void SetSearchProgress(int position, int phase);
  void SearchLost() { state_ = State::Idle; }
  void SearchWon() { EnterSelected(); }
  void ProgramPulse();
  void LevelChanged(bool held);
  void PowerLost();

 private:
  enum class State { Idle, RomCommand, Search, Match, ReadRom, Selected };
  void RomCommandReceived(std::uint8_t command);
  void EnterSelected();
  void EnterOverdrive();

  DeviceSpec spec_;
  const FamilyGeometry* geometry_;
  std::unique_ptr<MemoryModel> model_;
  Speed speed_ = Speed::Normal;
  State state_ = State::Idle;
  int position_ = 0;   // ROM bit (search, match, read ROM) or bit within a byte
  int phase_ = 0;      // search: 0 bit, 1 complement, 2 direction
  std::uint8_t shift_ = 0;
  std::uint8_t output_ = 0xFF;
  bool matchRaisedSpeed_ = false;  // an overdrive match raised the speed for the ROM number
};

}  // namespace vsim
