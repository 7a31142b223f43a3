// The opening of every file-system export: find the port's block in the caller's
// StateBuffer and validate the session with its driver, then run the device check in
// read or write mode, which fills the device's family record.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "family/family_spec.h"

namespace vesk::fs {

// The session's PortStateBlock when there is one and the driver calls the session
// valid; a default (false) view otherwise, for which callers answer VESK_NO_SESSION.
PortStateBlock ValidPort(std::int32_t session, std::uint8_t* stateBuffer);

struct CheckedPort {
  short result;  // VESK_OK, VESK_NO_SESSION or the device check's failure
  PortStateBlock port;
  DeviceSpec spec;
};

// mode: kDeviceCheckRead or kDeviceCheckWrite (family/device_check.h).
CheckedPort CheckPort(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode);

}  // namespace vesk::fs
