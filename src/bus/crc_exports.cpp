// LkCRC and the running CRC accumulators of a port.
#include "bus/crc_exports.h"

#include "bus/crc.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"

// A data pointer that is missing while bytes are asked for is answered like a
// missing buffer instead of being read.
extern "C" VESK_EXPORT int VESK_API LkCRC(short length, unsigned char* data, short seed, short mode) {
  if (mode != VESK_CRC8 && mode != VESK_CRC16) return VESK_BUS_BAD_MODE;
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (count > 0 && data == nullptr) return VESK_NO_SESSION;
  if (mode == VESK_CRC8) return vesk::crc::Crc8(data, count, static_cast<std::uint8_t>(seed));
  return vesk::crc::Crc16(data, count, static_cast<std::uint16_t>(seed));
}

namespace vesk {

std::uint8_t RunningCrc8(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t byte) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block) return 0;
  block.setRunningCrc8(crc::Crc8Update(block.runningCrc8(), byte));
  return block.runningCrc8();
}

std::uint16_t RunningCrc16(std::int32_t session, std::uint8_t* stateBuffer, std::uint16_t byte) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block) return 0;
  block.setRunningCrc16(crc::Crc16Update(block.runningCrc16(), static_cast<std::uint8_t>(byte)));
  return block.runningCrc16();
}

}  // namespace vesk
