// A fresh library (fresh_library.h) with the simulated bus driver on one port type.
// The port's bus starts empty, with no faults and zero counters; the test builds
// it through the simulator's control entries (drivers/sim/vsim32.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/vsim32.h"
#include "support/fresh_library.h"

namespace vesk::testing {

class SimulatedBus : public FreshLibrary {
 public:
  struct Options {
    std::string driverBaseName = "vsim32";
    int portType = 8;
    int portNumber = 3;  // port 0 would start with the simulator's default bus
  };

  bool Start(const Options& options);
  bool Start() { return Start(Options{}); }

  // Each returns the simulator's result and fails the test when it is an error.
  int AddDevice(int family, std::uint64_t serial);
  int AddDeviceRom(const std::array<std::uint8_t, 8>& rom, int flags);
  std::array<std::uint8_t, 8> DeviceRom(int device);
  void Attach(int device, bool attached);
  void SetAlarm(int device, bool alarm);
  int DeviceSpeed(int device);
  void SetFault(const VsimFault& fault);
  void ClearFaults();
  VsimCounters Counters();
  void ResetCounters();

 private:
  template <class F>
  F Control(const char* name) const {
    return reinterpret_cast<F>(DriverEntry(name));
  }
  int Checked(const char* what, int result);
};

}  // namespace vesk::testing
