/*
 * Resolves a session to its port block and runs the device check only when the block exists and
 * the driver accepts the session.
 */
#include "fs/core/port_check.h"

#include "dispatch/vesk32.h"
#include "family/device_check.h"

namespace vesk::fs {

PortStateBlock ValidPort(std::int32_t session, std::uint8_t* stateBuffer) {
  if (stateBuffer == nullptr) return {};
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port || LkValidSession(session) != VESK_OK) return {};
  return port;
}

CheckedPort CheckPort(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t mode) {
  // VESK_NO_SESSION stands until the device check supplies its own result.
  CheckedPort checked{VESK_NO_SESSION, ValidPort(session, stateBuffer), {}};
  if (!checked.port) return checked;
  checked.result = DeviceCheck(session, stateBuffer, mode, checked.spec.view());
  return checked;
}

}  // namespace vesk::fs
