/*
 * Runs a simulated bus's session over an emulated serial line. Once the factory is installed, each
 * link it makes opens a line served by its own answerer and stores the line's device path as the
 * port's setting, for the driver to open. The simulator's control functions bypass the line and
 * are looked up by name.
 */
#include "serial_bus_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "control_entries.h"
#include "platform/test_seams.h"
#include "port_settings.h"

namespace vser::testing {
namespace {

SerialBusLink* current = nullptr;

struct NamedControl {
  const char* name;
  void* entry;
};

// The simulator's control functions with the calling convention of its exported
// entries, by their names.
#define VSER_CONTROL_ENTRY(name, params, args) \
  int VSIM_API Entry##name params { return vsim::control::name args; }
// Expanded twice, for wrappers and then for the table, so the two cannot drift apart.
VSIM_CONTROL_ENTRIES(VSER_CONTROL_ENTRY)
#undef VSER_CONTROL_ENTRY
#define VSER_NAMED_CONTROL(name, params, args) {#name, reinterpret_cast<void*>(&Entry##name)},
const NamedControl kControls[] = {VSIM_CONTROL_ENTRIES(VSER_NAMED_CONTROL)};
#undef VSER_NAMED_CONTROL

std::unique_ptr<vesk::testing::BusLink> MakeSerialBusLink() { return std::make_unique<SerialBusLink>(); }

}  // namespace

SerialBusLink::SerialBusLink() = default;

SerialBusLink::~SerialBusLink() {
  // A later link may have taken over the pointer, which must then stay.
  if (current == this) current = nullptr;
}

SerialBusLink* SerialBusLink::Current() { return current; }

bool SerialBusLink::Connect(int portNumber) {
  // Made before the line, which is opened with a reference to it.
  answerer_ = std::make_unique<emulator::LineAnswerer>(portNumber);
  std::string error;
#if defined(_WIN32)
  line_ = emulator::ComRelayLine::Open(*answerer_, "COM7", "COM8", error);
#else
  line_ = emulator::PtyLine::Open(*answerer_, error);
#endif
  if (!line_) {
    ADD_FAILURE() << error;
    return false;
  }
  // Reached only with an open line, so a failed open leaves the previous link current.
  current = this;
  const std::string name = DeviceValueName(portNumber);
  return vesk::platform::testing::WriteStringSetting(name.c_str(), line_->devicePath().c_str());
}

void* SerialBusLink::ControlEntry(const char* name) const {
  for (const NamedControl& control : kControls) {
    if (std::strcmp(control.name, name) == 0) return control.entry;
  }
  return nullptr;
}

void InstallSerialBusLink() { vesk::testing::SetBusLinkFactory(&MakeSerialBusLink); }

}  // namespace vser::testing
