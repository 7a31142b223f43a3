// Choosing the device a memory command works on: by ROM number, by family, or the
// first device on the bus whose memory suits the command.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bus_session.h"
#include "tool_failure.h"

namespace vesk::tool {

struct DeviceChoice {
  std::optional<RomNumber> rom;
  std::optional<int> family;
};

// What the command needs when the user names no device.
struct DeviceNeed {
  std::string description;  // "a device with memory", for the message when none answers
  std::function<bool(const FamilyInfo&)> suits;
};

struct ChosenDevice {
  RomNumber rom;
  FamilyInfo family;
};

// Finds the device with a search, makes it the current device and returns it with
// its family description. A device named by ROM number or family is taken whatever
// its memory (the command then says what it cannot do with it). Throws ToolFailure
// when no such device answers.
ChosenDevice ChooseDevice(BusSession& session, const DeviceChoice& choice, const DeviceNeed& need);

// "device 0B1234567890AB42"
std::string DeviceName(const RomNumber& rom);

// The usage failure for a page the device does not have: "device ... has 64 pages
// (0 to 63), no page 64"; area: "" or "status ".
ToolFailure NoSuchPage(const RomNumber& rom, int pageCount, int page, const std::string& area);

}  // namespace vesk::tool
