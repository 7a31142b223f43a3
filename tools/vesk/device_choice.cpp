/*
 * Finds a device by search, makes it the session's current one and settles its speed. A ROM number
 * takes precedence over a family, and with neither the devices are tried in search order until one
 * suits the need. Each failure is thrown as a ToolFailure naming the port.
 */
#include "device_choice.h"

#include <algorithm>

#include "device_speed.h"
#include "output_format.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

ChosenDevice MakeCurrent(BusSession& session, const RomNumber& rom) {
  // Selected first, because DescribeCurrentDevice describes whichever device the session has
  // current.
  session.SelectDevice(rom);
  return ChosenDevice{rom, session.DescribeCurrentDevice()};
}

ChosenDevice FindDevice(BusSession& session, const DeviceChoice& choice, const DeviceNeed& need) {
  if (choice.rom) {
    const std::vector<RomNumber> devices = session.ListDevices(SearchKind::All);
    if (std::find(devices.begin(), devices.end(), *choice.rom) == devices.end()) {
      throw ToolFailure(DeviceName(*choice.rom) + " did not answer on " + session.PortName());
    }
    return MakeCurrent(session, *choice.rom);
  }
  if (choice.family) {
    const std::vector<RomNumber> devices = session.ListDevices(SearchKind::All, choice.family);
    if (devices.empty()) {
      throw ToolFailure("no device of family " + ByteText(*choice.family) + " answered on " + session.PortName());
    }
    return MakeCurrent(session, devices.front());
  }
  const std::vector<RomNumber> devices = session.ListDevices(SearchKind::All);
  if (devices.empty()) throw ToolFailure("no device answered on " + session.PortName());
  // Testing a device makes it current, so on a match the loop returns at once and the match stays
  // current for the caller.
  for (const RomNumber& rom : devices) {
    ChosenDevice device = MakeCurrent(session, rom);
    if (need.suits(device.family)) return device;
  }
  throw ToolFailure("no " + need.description + " answered on " + session.PortName() +
                    " (vesk devices lists what is there)");
}

}  // namespace

ChosenDevice ChooseDevice(BusSession& session, const DeviceChoice& choice, const DeviceNeed& need) {
  ChosenDevice device = FindDevice(session, choice, need);
  // Comes after FindDevice because SettleSpeed looks at the family found there and its LkAccess
  // works on the current device.
  device.speed = SettleSpeed(session, device, choice.speed);
  return device;
}

std::string DeviceName(const RomNumber& rom) { return "device " + RomText(rom); }

ToolFailure NoSuchPage(const RomNumber& rom, int pageCount, int page, const std::string& area) {
  // The area brings its own trailing space: "status " gives "status pages", and an empty one gives
  // "pages".
  return UsageFailure(DeviceName(rom) + " has " + std::to_string(pageCount) + " " + area + "pages (0 to " +
                      std::to_string(pageCount - 1) + "), no page " + std::to_string(page));
}

}  // namespace vesk::tool
