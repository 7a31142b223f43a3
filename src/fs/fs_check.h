// The opening of every file-system export: a valid session with a port block, then
// the device check in read or write mode, which fills the device's family record.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "fs/fs_session.h"

namespace vesk::fs {

struct CheckedPort {
  short result;  // VESK_OK, VESK_NO_SESSION or the device check's failure
  PortStateBlock port;
  DeviceSpec spec;
};

// mode: kDeviceCheckRead or kDeviceCheckWrite (family/device_check.h).
CheckedPort CheckPort(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode);

}  // namespace vesk::fs
