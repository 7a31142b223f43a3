/*
 * Simulates one device as a state machine that advances slot by slot. A reset puts it in
 * RomCommand, eight sampled bits choose a search, match, ROM read or skip, and a completed 64-bit
 * ROM number or a skip leads to Selected, where bytes pass to and from the memory model. A
 * mismatch or an unsupported command leads to Idle, which a reset ends. Drive() and Sample() share
 * position_ and phase_, and of the two only Sample() advances them, so Drive() has to come first
 * in a slot.
 */
#include "device.h"

#include "memory_images.h"
#include "memory_models.h"

namespace vsim {
namespace {

constexpr std::uint8_t kSearch = 0xF0;
constexpr std::uint8_t kAlarmSearch = 0xEC;
constexpr std::uint8_t kMatch = 0x55;
constexpr std::uint8_t kOverdriveMatch = 0x69;
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kSkip = 0xCC;
constexpr std::uint8_t kOverdriveSkip = 0x3C;

}  // namespace

// spec_ is declared before geometry_ in the class, so the family lookup reads the stored copy; the
// parameter has been moved from by then.
Device::Device(DeviceSpec spec, MemoryEvents& events) : spec_(std::move(spec)), geometry_(FindFamily(spec_.rom[0])) {
  CompleteMemory(geometry_, spec_.memory);
  if (geometry_ != nullptr) model_ = MakeMemoryModel(*geometry_, spec_.memory, spec_.faults, events);
}

void Device::setAttached(bool attached) {
  spec_.attached = attached;
  if (!attached) PowerLost();
}

void Device::Reset(Speed speed) {
  if (speed == Speed::Normal) speed_ = Speed::Normal;
  if (model_) model_->Deselect();
  state_ = State::RomCommand;
  position_ = 0;
  shift_ = 0;
  // A count of 2 becomes 1 at the first reset and 0 at the second, which detaches the device. The
  // count then rests at 0, so attaching the device again does not repeat the drop.
  if (spec_.faults.dropAfterResets > 0 && --spec_.faults.dropAfterResets == 0) {
    spec_.attached = false;
    state_ = State::Idle;
  }
}

bool Device::Drive() {
  switch (state_) {
    case State::Search: {
      const bool bit = RomBit(spec_.rom, position_);
      if (phase_ == 0) return bit;
      if (phase_ == 1) return !bit;
      return true;
    }
    case State::ReadRom: return RomBit(spec_.rom, position_);
    case State::Selected:
      // The byte is fetched once, at bit 0, and kept in output_ for its eight slots; a device
      // without a model sends ones, which leave the line alone.
      if (position_ == 0) output_ = model_ ? model_->Output() : 0xFF;
      return (output_ >> position_) & 1;
    default: return true;
  }
}

void Device::Sample(bool line) {
  switch (state_) {
    case State::Idle: return;
    case State::RomCommand:
      // Bits arrive lowest first: 0, 0, 1, 1, 0, 0, 1, 1 builds 0xCC, the skip command.
      shift_ = static_cast<std::uint8_t>(shift_ | (line << position_));
      if (++position_ == 8) RomCommandReceived(shift_);
      return;
    case State::Search:
      if (phase_ < 2) {
        ++phase_;
        return;
      }
      phase_ = 0;
      if (line != RomBit(spec_.rom, position_)) {
        state_ = State::Idle;  // the master went the other way
        return;
      }
      if (++position_ == 64) EnterSelected();
      return;
    case State::Match:
      if (line != RomBit(spec_.rom, position_)) {
        // An overdrive match that is not for this device leaves it at the speed it had.
        if (matchRaisedSpeed_) speed_ = Speed::Normal;
        state_ = State::Idle;
        return;
      }
      if (++position_ == 64) EnterSelected();
      return;
    case State::ReadRom:
      // Every device sends its ROM number; a device stays in even when another
      // device's 0 overrode one of its 1 bits (the master sees the wired-AND).
      if (++position_ == 64) EnterSelected();
      return;
    case State::Selected:
      shift_ = static_cast<std::uint8_t>(shift_ | (line << position_));
      if (++position_ == 8) {
        const std::uint8_t byte = shift_;
        position_ = 0;
        shift_ = 0;
        if (model_) model_->Input(byte);
      }
      return;
  }
}

void Device::RomCommandReceived(std::uint8_t command) {
  position_ = 0;
  phase_ = 0;
  shift_ = 0;
  matchRaisedSpeed_ = false;
  const bool overdriveCapable = geometry_ != nullptr && geometry_->overdriveCapable;
  switch (command) {
    case kSearch: state_ = State::Search; return;
    case kAlarmSearch: state_ = spec_.alarm ? State::Search : State::Idle; return;
    case kMatch: state_ = State::Match; return;
    case kReadRom: state_ = State::ReadRom; return;
    case kSkip: EnterSelected(); return;
    case kOverdriveMatch:
      if (!overdriveCapable) break;
      // The ROM number follows at overdrive speed; only the device it names stays there.
      matchRaisedSpeed_ = speed_ == Speed::Normal;
      EnterOverdrive();
      state_ = State::Match;
      return;
    case kOverdriveSkip:
      if (!overdriveCapable) break;
      EnterOverdrive();
      EnterSelected();
      return;
    default: break;
  }
  state_ = State::Idle;
}

void Device::EnterOverdrive() { speed_ = Speed::Overdrive; }

void Device::SetRomCommandProgress(std::uint8_t shift, int bits) {
  shift_ = shift;
  position_ = bits;
}

void Device::SetSearchProgress(int position, int phase) {
  position_ = position;
  phase_ = phase;
}

void Device::EnterSelected() {
  state_ = State::Selected;
  position_ = 0;
  shift_ = 0;
  output_ = 0xFF;
  if (model_) model_->Select(speed_);
}

void Device::ProgramPulse() {
  if (spec_.attached && state_ == State::Selected && model_) model_->ProgramPulse();
}

void Device::LevelChanged(bool held) {
  if (spec_.attached && state_ == State::Selected && model_) model_->LevelChanged(held);
}

void Device::PowerLost() {
  if (model_) model_->PowerLost();
  // A device attached again later stays silent until a reset it hears.
  state_ = State::Idle;
  speed_ = Speed::Normal;
  position_ = 0;
  shift_ = 0;
}

}  // namespace vsim
