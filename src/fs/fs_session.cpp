/*
 * Turns session, ROM and family queries into simple answers, an empty view or false, so callers
 * choose their own error code.
 */
#include "fs/fs_session.h"

#include "dispatch/vesk32.h"

namespace vesk::fs {

PortStateBlock ValidPort(std::int32_t session, std::uint8_t* stateBuffer) {
  if (stateBuffer == nullptr) return {};
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  // The block is tested first, so the driver is asked only about a session that has one.
  if (!port || LkValidSession(session) != VESK_OK) return {};
  return port;
}

bool CurrentRom(std::int32_t session, std::uint8_t* stateBuffer, RomNumber& rom) {
  std::array<short, VESK_ROM_BUFFER_ELEMENTS> elements{};  // element 0 = 0: read, not set
  if (LkRom(session, stateBuffer, elements.data()) != VESK_OK) return false;
  // Each 16-bit element carries one ROM byte; 0x0028 becomes 0x28.
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(elements[i]);
  return true;
}

bool ReadDeviceSpec(std::int32_t session, std::uint8_t* stateBuffer, DeviceSpec& spec) {
  return GetFamilySpec(session, stateBuffer, spec.bytes.data()) == VESK_OK;
}

}  // namespace vesk::fs
