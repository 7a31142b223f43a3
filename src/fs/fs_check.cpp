/*
 * Validates the session before running the device check, and returns result, port and family
 * record together so callers test one value.
 */
#include "fs/fs_check.h"

#include "dispatch/vesk32.h"
#include "family/device_check.h"

namespace vesk::fs {

CheckedPort CheckPort(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode) {
  // The result starts as VESK_NO_SESSION, so the early return below already carries the right
  // answer.
  CheckedPort checked{VESK_NO_SESSION, ValidPort(session, stateBuffer), {}};
  if (!checked.port) return checked;
  checked.result = DeviceCheck(session, stateBuffer, mode, checked.spec.view());
  return checked;
}

}  // namespace vesk::fs
