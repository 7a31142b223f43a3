// A fresh library (fresh_library.h) with the simulated bus driver on one port type.
// The port's bus starts empty, with no faults and zero counters; the test builds
// it through the simulator's control entries (drivers/sim/vsim32.h).
//
// A test program may reach the same bus through another port driver: it installs
// a BusLink factory (the serial line driver's tests do, with a line emulator that
// serves the simulator's bus in the test process). The session then runs on the
// link's driver and the control entries act on the link's bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/vsim32.h"
#include "support/fresh_library.h"

namespace vesk::testing {

class BusLink {
 public:
  virtual ~BusLink() = default;
  // The port driver the session runs on, as BuiltDriverPath takes it.
  virtual std::string DriverBaseName() const = 0;
  // Called with the settings made and before the session starts; false fails the test.
  virtual bool Connect(int portNumber) = 0;
  // The control entry of that name, acting on the link's bus; null when missing.
  virtual void* ControlEntry(const char* name) const = 0;
};
using BusLinkFactory = std::unique_ptr<BusLink> (*)();
// Installed once by a test program (from a static initialiser); without one the
// session runs on the simulator's own module.
void SetBusLinkFactory(BusLinkFactory factory);

class SimulatedBus : public FreshLibrary {
 public:
  SimulatedBus() = default;
  ~SimulatedBus() override;

  struct Options {
    std::string driverBaseName = "vsim32";
    int portType = 8;
    int portNumber = 3;  // port 0 would start with the simulator's default bus
    int debugLevel = 0;  // as FreshLibrary::Settings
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

  // An entry of the driver, except that with a link the simulator's control
  // entries (Vsim...) are the link's.
  void* DriverEntry(const char* name) const;

 private:
  template <class F>
  F Control(const char* name) const {
    return reinterpret_cast<F>(DriverEntry(name));
  }
  int Checked(const char* what, int result);
  void BeforeSession() override;

  std::unique_ptr<BusLink> link_;
  int linkPort_ = 0;
};

}  // namespace vesk::testing
