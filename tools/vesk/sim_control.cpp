/*
 * Drives a simulated bus through entry points looked up by name in the driver of a port type. The
 * constructor settles the driver's file name, loads it and fills the function pointers, so a
 * constructed object has each entry it calls. The operations then pass the stored port and their
 * arguments to an entry, and hand its result to Check, which returns it or throws a ToolFailure.
 * Devices are addressed by index, and FindDevice turns a ROM number into one.
 */
#include "sim_control.h"

#include <vector>

#include "driver_settings.h"
#include "output_format.h"
#include "result_codes.h"
#include "settings_report.h"
#include "tool_failure.h"
#include "version_text.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

std::string ResultOfControl(int result) {
  switch (result) {
    case VSIM_ERROR_PORT: return "the port number is outside 0 to 15";
    case VSIM_ERROR_DEVICE: return "there is no such device on the bus";
    case VSIM_ERROR_ARGUMENT: return "the simulator refused the value";
    case VSIM_ERROR_FILE: return "the bus file cannot be read or written";
    case VSIM_ERROR_RANGE: return "the offset and length lie beyond the memory";
    default: return "the simulator answered " + std::to_string(result);
  }
}

// The settings are prepared before the report is read. portType must already be a valid index into
// driverName, since it is used unchecked. Querying the version serves as a test load: its text is
// ignored, and a failed load is reported here with the library's result name.
std::string DriverFileOf(int portType) {
  PrepareDriverSettings();
  const SettingsReport report = ReadSettingsReport();
  const std::optional<std::string>& name = report.driverName[portType];
  if (!name) {
    throw ToolFailure("no TYPE" + std::to_string(portType) + " setting names the simulated bus as the driver of port type " +
                      std::to_string(portType) + " (vesk config shows the settings)");
  }
  const DriverVersion version = QueryDriverVersion(portType);
  if (!version.loaded()) {
    throw ToolFailure("cannot load the port driver " + *name + " of port type " + std::to_string(portType) + " (" +
                      ResultName(version.result) + ")");
  }
  return *name;
}

}  // namespace

// The template can live in this source file because its uses are in the constructor below; a use
// from another source file would not link.
template <typename Function>
Function SimulatorControl::Lookup(const char* name) {
  void* entry = driver_->Entry(name);
  if (entry == nullptr) {
    throw ToolFailure("the driver of this port type is not the simulated bus: it has no entry " + std::string(name));
  }
  // The cast checks nothing: Function must match the signature and calling convention of the named
  // entry, or the call through it is undefined.
  return reinterpret_cast<Function>(entry);
}

SimulatorControl::SimulatorControl(int portType, int port) : port_(port) {
  // This comes first because Lookup reads driver_. If a lookup then throws, the already built
  // member is destroyed and the LoadedDriver with it.
  driver_ = std::make_unique<LoadedDriver>(DriverFileOf(portType));
  lastError_ = Lookup<VsimLastErrorFunction>("VsimLastError");
  deviceCount_ = Lookup<VsimDeviceCountFunction>("VsimDeviceCount");
  getDeviceRom_ = Lookup<VsimGetDeviceRomFunction>("VsimGetDeviceRom");
  getAlarm_ = Lookup<VsimGetAlarmFunction>("VsimGetAlarm");
  addDevice_ = Lookup<VsimAddDeviceFunction>("VsimAddDevice");
  removeDevice_ = Lookup<VsimRemoveDeviceFunction>("VsimRemoveDevice");
  setAlarm_ = Lookup<VsimSetAlarmFunction>("VsimSetAlarm");
  loadDefaultBus_ = Lookup<VsimLoadDefaultBusFunction>("VsimLoadDefaultBus");
  clearBus_ = Lookup<VsimClearBusFunction>("VsimClearBus");
  saveBus_ = Lookup<VsimSaveBusFunction>("VsimSaveBus");
}

// Zero and positive results pass through unchanged, so callers use them as a count, an index or a
// flag; a negative one is an error code and throws.
int SimulatorControl::Check(const std::string& action, int result) {
  if (result >= 0) return result;
  std::string message = action + " failed: " + ResultOfControl(result);
  // A null buffer with no room asks just for the length of the text.
  const int length = lastError_(nullptr, 0);
  if (result == VSIM_ERROR_FILE || result == VSIM_ERROR_ARGUMENT) {
    if (length > 0) {
      // One extra byte leaves room for the terminator: a length of 20 gives a zero-filled buffer
      // of 21, and 21 is passed as its size.
      std::vector<char> text(static_cast<std::size_t>(length) + 1);
      lastError_(text.data(), static_cast<int>(text.size()));
      message += " (" + std::string(text.data()) + ")";
    }
  }
  throw ToolFailure(message);
}

int SimulatorControl::DeviceCount() { return Check("reading the simulated bus", deviceCount_(port_)); }

RomNumber SimulatorControl::DeviceRom(int device) {
  RomNumber rom{};
  Check("reading the ROM number of device " + std::to_string(device), getDeviceRom_(port_, device, rom.data()));
  return rom;
}

bool SimulatorControl::Alarm(int device) {
  // Check throws on negative codes before the comparison, so an error cannot be taken for a raised
  // alarm.
  return Check("reading the alarm state of device " + std::to_string(device), getAlarm_(port_, device)) != 0;
}

int SimulatorControl::FindDevice(const RomNumber& rom) {
  const int count = DeviceCount();
  // Each step asks the simulator again, so a failed read ends the search with its own message.
  // Were two devices to share a ROM number, the lower index would be returned.
  for (int device = 0; device < count; ++device) {
    if (DeviceRom(device) == rom) return device;
  }
  throw ToolFailure("device " + RomText(rom) + " is not on the simulated bus of port " + std::to_string(port_));
}

int SimulatorControl::AddDevice(int family, std::uint64_t serial) {
  return Check("adding a device of family " + ByteText(family), addDevice_(port_, family, serial));
}

void SimulatorControl::RemoveDevice(int device) {
  Check("removing device " + std::to_string(device), removeDevice_(port_, device));
}

void SimulatorControl::SetAlarm(int device, bool alarm) {
  Check("setting the alarm state of device " + std::to_string(device), setAlarm_(port_, device, alarm ? 1 : 0));
}

void SimulatorControl::LoadDefaultBus() { Check("building the default bus", loadDefaultBus_(port_)); }

void SimulatorControl::ClearBus() { Check("emptying the bus", clearBus_(port_)); }

void SimulatorControl::SaveBus(const std::string& path) {
  // An empty path is passed as a null pointer, not as an empty string.
  Check(path.empty() ? "saving the bus" : "writing the bus file " + path,
        saveBus_(port_, path.empty() ? nullptr : path.c_str()));
}

}  // namespace vesk::tool
