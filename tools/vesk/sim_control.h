// The simulated bus's control entries (drivers/sim/vsim32.h), reached in the
// simulator that the library loaded for a port type, with each failure turned into
// a message that carries the simulator's own words (VsimLastError).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bus_session.h"
#include "loaded_driver.h"
#include "vsim32.h"

namespace vesk::tool {

class SimulatorControl {
 public:
  // Loads the driver of the port type through the library (no session: a bus file
  // that cannot be read does not stand in the way of replacing it) and finds its
  // control entries. Throws ToolFailure when the type's driver does not load or is
  // not the simulator.
  SimulatorControl(int portType, int port);

  int port() const { return port_; }

  int DeviceCount();
  RomNumber DeviceRom(int device);
  bool Alarm(int device);
  // The index of the device with this ROM number; throws when it is not on the bus.
  int FindDevice(const RomNumber& rom);

  int AddDevice(int family, std::uint64_t serial);
  void RemoveDevice(int device);
  void SetAlarm(int device, bool alarm);
  void LoadDefaultBus();
  void ClearBus();
  // path empty: the bus's own backing file.
  void SaveBus(const std::string& path);

 private:
  int Check(const std::string& action, int result);
  template <typename Function>
  Function Lookup(const char* name);

  int port_;
  std::unique_ptr<LoadedDriver> driver_;
  VsimLastErrorFunction lastError_;
  VsimDeviceCountFunction deviceCount_;
  VsimGetDeviceRomFunction getDeviceRom_;
  VsimGetAlarmFunction getAlarm_;
  VsimAddDeviceFunction addDevice_;
  VsimRemoveDeviceFunction removeDevice_;
  VsimSetAlarmFunction setAlarm_;
  VsimLoadDefaultBusFunction loadDefaultBus_;
  VsimClearBusFunction clearBus_;
  VsimSaveBusFunction saveBus_;
};

}  // namespace vesk::tool
