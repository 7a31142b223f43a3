// Choosing the device a memory command works on: by ROM number, by family, or the
// first device on the bus whose memory suits the command.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bus_session.h"
#include "bus_time.h"
#include "tool_failure.h"

namespace vesk::tool {

// The speed to select the device at (--speed; device_speed.h says what each means).
// Normal is the library's own default (automatic overdrive off); the command line's
// default is Auto.
enum class SpeedChoice { Normal, Overdrive, Auto };

struct DeviceChoice {
  std::optional<RomNumber> rom;
  std::optional<int> family;
  SpeedChoice speed = SpeedChoice::Normal;
};

// What the command needs when the user names no device.
struct DeviceNeed {
  std::string description;  // "a device with memory", for the message when none answers
  std::function<bool(const FamilyInfo&)> suits;
};

struct ChosenDevice {
  RomNumber rom;
  FamilyInfo family;
  BusSpeed speed = BusSpeed::Normal;  // the speed it was selected at (SettleSpeed)
};

// Finds the device with a search, makes it the current device, selects it at the
// chosen speed (SettleSpeed) and returns it with its family description and that
// speed. A device named by ROM number or family is taken whatever its memory (the
// command then says what it cannot do with it). Throws ToolFailure when no such
// device answers, and for --speed overdrive on a device or driver that cannot.
ChosenDevice ChooseDevice(BusSession& session, const DeviceChoice& choice, const DeviceNeed& need);

// "device 0B1234567890AB42"
std::string DeviceName(const RomNumber& rom);

// The usage failure for a page the device does not have: "device ... has 64 pages
// (0 to 63), no page 64"; area: "" or "status ".
ToolFailure NoSuchPage(const RomNumber& rom, int pageCount, int page, const std::string& area);

}  // namespace vesk::tool
