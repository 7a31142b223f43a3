// The opening steps every file-system export shares: find the port's block in the
// caller's StateBuffer and validate the session with its driver; read the port's
// current ROM number.
#pragma once

#include <array>
#include <cstdint>

#include "dispatch/state_buffer.h"
#include "family/family_spec.h"

namespace vesk::fs {

// The session's PortStateBlock when there is one and the driver calls the session
// valid; a default (false) view otherwise, for which callers answer VESK_NO_SESSION.
PortStateBlock ValidPort(std::int32_t session, std::uint8_t* stateBuffer);

// The current device's ROM number through LkRom; false when it cannot be read.
bool CurrentRom(std::int32_t session, std::uint8_t* stateBuffer, RomNumber& rom);

// The current device's family record (family/family_spec.h).
using vesk::DeviceSpec;

// GetFamilySpec of the current device; false when the family is unknown.
bool ReadDeviceSpec(std::int32_t session, std::uint8_t* stateBuffer, DeviceSpec& spec);

}  // namespace vesk::fs
