/*
 * Runs a test's session on the simulated bus and wraps the simulator's control entries in checked
 * calls. Start selects the driver, either the one named in the options or the one an installed
 * link asks for, then starts the library and clears the port's bus. The control calls pass the
 * port number and report a negative result as a test failure. DriverEntry decides where an entry
 * comes from, so the wrappers work the same with and without a link.
 */
#include "support/simulated_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dispatch/vesk32.h"

namespace vesk::testing {
namespace {
// Constant initialisation sets this before any dynamic initialiser runs, so a static initialiser
// in another source file can install a factory without it being overwritten.
BusLinkFactory linkFactory = nullptr;
}  // namespace

void SetBusLinkFactory(BusLinkFactory factory) { linkFactory = factory; }

// link_ is destroyed after this body and before the base destructor runs, so the session has to
// end here while the link still exists.
SimulatedBus::~SimulatedBus() {
  // A link's driver holds a device for the session: give it back before the
  // library lets go of the driver.
  if (link_) LkEndSession(session());
}

void SimulatedBus::BeforeSession() {
  // The failure is recorded, but StartLibrary still goes on to open the session.
  if (link_ && !link_->Connect(linkPort_)) ADD_FAILURE() << "the bus link cannot connect port " << linkPort_;
}

// This hides the base method rather than overriding it, so a call made through a FreshLibrary
// reference does not reach the link.
void* SimulatedBus::DriverEntry(const char* name) const {
  if (!link_ || std::strncmp(name, "Vsim", 4) != 0) return FreshLibrary::DriverEntry(name);
  void* entry = link_->ControlEntry(name);
  if (entry == nullptr) {
    ADD_FAILURE() << "the bus link lacks " << name;
    std::abort();
  }
  return entry;
}

bool SimulatedBus::Start(const Options& options) {
  Settings settings;
  settings.driverPath = BuiltDriverPath(options.driverBaseName);
  if (linkFactory != nullptr) {
    link_ = linkFactory();
    // BeforeSession runs inside StartLibrary before the base class has stored the port number, so
    // the link's port is kept separately.
    linkPort_ = options.portNumber;
    settings.driverPath = BuiltDriverPath(link_->DriverBaseName());
  }
  settings.portType = options.portType;
  settings.portNumber = options.portNumber;
  settings.debugLevel = options.debugLevel;
  if (!StartLibrary(settings)) return false;
  Checked("VsimClearBus", Control<VsimClearBusFunction>("VsimClearBus")(portNumber()));
  return true;
}

// Returns the result even when it is an error, so a caller that uses it as a device index may get
// a negative one.
int SimulatedBus::Checked(const char* what, int result) {
  if (result < 0) ADD_FAILURE() << what << " gave " << result;
  return result;
}

int SimulatedBus::AddDevice(int family, std::uint64_t serial) {
  return Checked("VsimAddDevice", Control<VsimAddDeviceFunction>("VsimAddDevice")(portNumber(), family, serial));
}

int SimulatedBus::AddDeviceRom(const std::array<std::uint8_t, 8>& rom, int flags) {
  return Checked("VsimAddDeviceRom",
                 Control<VsimAddDeviceRomFunction>("VsimAddDeviceRom")(portNumber(), rom.data(), flags));
}

std::array<std::uint8_t, 8> SimulatedBus::DeviceRom(int device) {
  std::array<std::uint8_t, 8> rom{};
  Checked("VsimGetDeviceRom", Control<VsimGetDeviceRomFunction>("VsimGetDeviceRom")(portNumber(), device, rom.data()));
  return rom;
}

void SimulatedBus::Attach(int device, bool attached) {
  Checked("VsimAttachDevice",
          Control<VsimAttachDeviceFunction>("VsimAttachDevice")(portNumber(), device, attached ? 1 : 0));
}

void SimulatedBus::SetAlarm(int device, bool alarm) {
  Checked("VsimSetAlarm", Control<VsimSetAlarmFunction>("VsimSetAlarm")(portNumber(), device, alarm ? 1 : 0));
}

int SimulatedBus::DeviceSpeed(int device) {
  return Checked("VsimGetDeviceSpeed",
                 Control<VsimGetDeviceSpeedFunction>("VsimGetDeviceSpeed")(portNumber(), device));
}

void SimulatedBus::SetFault(const VsimFault& fault) {
  Checked("VsimSetFault", Control<VsimSetFaultFunction>("VsimSetFault")(portNumber(), &fault));
}

void SimulatedBus::ClearFaults() {
  Checked("VsimClearFaults", Control<VsimClearFaultsFunction>("VsimClearFaults")(portNumber()));
}

VsimCounters SimulatedBus::Counters() {
  VsimCounters counters{};
  Checked("VsimGetCounters", Control<VsimGetCountersFunction>("VsimGetCounters")(portNumber(), &counters));
  return counters;
}

void SimulatedBus::ResetCounters() {
  Checked("VsimResetCounters", Control<VsimResetCountersFunction>("VsimResetCounters")(portNumber()));
}

}  // namespace vesk::testing
