/*
 * Judges a frame read back from a device by its echoed address and its CRC, which is run through
 * the port's stored accumulator.
 */
#include "bus/frame_checks.h"

#include "bus/crc.h"

namespace vesk {

bool FrameChecks::AddressEchoes(const memory_protocol::Address& address) const {
  return block_.At(1) == address.low && block_.At(2) == address.high;
}

bool FrameChecks::Crc8Holds(std::size_t from, std::size_t count) const {
  // The feed continues from the stored value, so without this restart an earlier frame's CRC would
  // carry over into this check.
  port_.setRunningCrc8(0);
  return FeedRunningCrc8(session_, stateBuffer_, block_.Bytes(from), count) == 0;
}

bool FrameChecks::Crc16Holds(std::size_t from, std::size_t count) const {
  port_.setRunningCrc16(0);
  return FeedRunningCrc16(session_, stateBuffer_, block_.Bytes(from), count) == crc::kCrc16Residue;
}

bool FrameChecks::CrcHolds(memory_protocol::Check check, std::size_t from, std::size_t count) const {
  return check == memory_protocol::Check::Crc8 ? Crc8Holds(from, count) : Crc16Holds(from, count);
}

}  // namespace vesk
