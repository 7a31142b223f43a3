/*
 * Prepares and runs the bus exchanges of the memory routines. The entry checks confirm session,
 * port and device and fill in the port's state, the device record and the ROM number. A
 * MemoryExchange then collects bytes to send in one buffer, which the exchange overwrites with the
 * bytes seen. Select or Continue starts a buffer, Append fills it, and Exchange sends it whole or
 * ExchangeUpTo in steps.
 */
#include "bus/memory_selection.h"

#include "bus/crc.h"
#include "bus/read_ahead.h"
#include "bus/selection.h"
#include "bus/speed.h"
#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "family/family_spec.h"

namespace vesk {

// The caller's block is assigned before the checks, so it is set even when they fail.
short MemoryEntryChecks(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock* block) {
  *block = GetPortBlock(session, stateBuffer);
  if (!*block || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_BUS_PORT_FAULT;
  return VESK_OK;
}

bool ReadCurrentRom(std::int32_t session, std::uint8_t* stateBuffer, RomNumber* rom) {
  short elements[8] = {};
  if (LkRom(session, stateBuffer, elements) != VESK_OK) return false;
  for (std::size_t i = 0; i < rom->size(); ++i) (*rom)[i] = static_cast<std::uint8_t>(elements[i] & 0xFF);
  return true;
}

// Filled only on success: a failed read leaves the caller's record as it was.
short ReadDeviceMemory(std::int32_t session, std::uint8_t* stateBuffer, DeviceSpec* memory) {
  DeviceSpec read;
  const short result = GetFamilySpec(session, stateBuffer, read.bytes.data());
  if (result == VESK_OK) *memory = read;
  return result;
}

short CheckDeviceMemory(std::int32_t session, std::uint8_t* stateBuffer, CheckMode mode, DeviceSpec* memory) {
  DeviceSpec read;
  const short result = DeviceCheck(session, stateBuffer, static_cast<std::uint8_t>(mode), read.view());
  if (result == VESK_OK) *memory = read;
  return result;
}

// The order decides which error is reported: session and port come before a null buffer, and any
// device check failure becomes VESK_BUS_NOT_ALLOWED. The outputs are filled step by step, so they
// are complete only on VESK_OK.
short PageReadEntry(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* buffer,
                    PortStateBlock* port, DeviceSpec* memory, RomNumber* rom) {
  if (const short r = MemoryEntryChecks(session, stateBuffer, port); r != VESK_OK) return r;
  if (buffer == nullptr) return VESK_NO_SESSION;
  if (CheckDeviceMemory(session, stateBuffer, CheckMode::Read, memory) != VESK_OK) return VESK_BUS_NOT_ALLOWED;
  if (!ReadCurrentRom(session, stateBuffer, rom)) return VESK_BUS_NOT_ALLOWED;
  return VESK_OK;
}

MemoryExchange::MemoryExchange(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock block)
    : session_(session), stateBuffer_(stateBuffer), block_(block) {
  // Only saves reallocations; longer blocks still grow the buffer.
  bytes_.reserve(64);
}

short MemoryExchange::Select(Selection how, const RomNumber& rom, bool overdriveCapable) {
  block_.endReadStream();
  // Frames read ahead in the port's old stream are of no use once it is gone.
  generic::StreamAhead::Of(session_).Discard();
  bytes_.clear();
  bool access = how == Selection::ByAccess;
  if (how == Selection::ByRule) {
    // By rule, LkAccess is used only when automatic overdrive is on, the device can do it and the
    // port is not there yet. Otherwise the selection travels in the block itself.
    access = block_.autoOverdrive() != 0 && overdriveCapable && !PortAtOverdrive(session_);
  }
  if (access) {
    // A failure here leaves start_ and exchanged_ at their old values, so select again before
    // using the buffer.
    if (LkAccess(session_, stateBuffer_) != VESK_OK) return VESK_BUS_DEVICE_FAILED;
    carriesSelection_ = false;
  } else {
    bytes_.push_back(kMatchRomCommand);
    bytes_.insert(bytes_.end(), rom.begin(), rom.end());
    carriesSelection_ = true;
  }
  // Positions given to ExchangeUpTo count from here: 9 after a match command and eight ROM bytes,
  // 0 after LkAccess.
  start_ = bytes_.size();
  exchanged_ = 0;
  return VESK_OK;
}

// Queues the command and address without sending them; the low address byte goes first.
short MemoryExchange::OpenRead(const RomNumber& rom, bool overdriveCapable, std::uint8_t command,
                               const memory_protocol::Address& address) {
  if (const short r = Select(Selection::ByRule, rom, overdriveCapable); r != VESK_OK) return r;
  Append(command);
  Append(address.low);
  Append(address.high);
  return VESK_OK;
}

// Starts an empty buffer without a selection, so the next exchange sends no reset and goes on in
// the device's current stream.
void MemoryExchange::Continue() {
  bytes_.clear();
  start_ = 0;
  exchanged_ = 0;
  carriesSelection_ = false;
}

void MemoryExchange::Append(std::uint8_t byte, std::size_t count) { bytes_.insert(bytes_.end(), count, byte); }

void MemoryExchange::Append(const std::uint8_t* bytes, std::size_t count) {
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

short MemoryExchange::Exchange() {
  const short length = static_cast<short>(bytes_.size());
  // Marks the whole buffer as sent, so ExchangeUpTo has nothing to do until more is appended.
  exchanged_ = bytes_.size();
  return carriesSelection_ ? LkBlockIO(session_, bytes_.data(), length)
                           : LkBlockStream(session_, bytes_.data(), length);
}

short MemoryExchange::ExchangeUpTo(std::size_t position) {
  const std::size_t end = start_ + position;
  // With a 9-byte selection, ExchangeUpTo(3) sends bytes 0 to 11 after a reset, and
  // ExchangeUpTo(35) then streams the next 32. An end already reached, or beyond what was
  // appended, sends nothing and returns 0.
  if (end <= exchanged_ || end > bytes_.size()) return 0;
  // Only the block's first part carries the selection and its reset; the rest only
  // clocks the device's stream on.
  const bool first = exchanged_ == 0 && carriesSelection_;
  const short length = static_cast<short>(end - exchanged_);
  std::uint8_t* from = bytes_.data() + exchanged_;
  const short r = first ? LkBlockIO(session_, from, length) : LkBlockStream(session_, from, length);
  // After a failure the mark stays put, although some bytes of this part may already have been
  // replaced.
  if (r >= 0) exchanged_ = end;
  return r;
}

// The port's block is found once for the run, and the run goes through the CRC in
// one call: per byte, the lookup of the block cost several times the CRC itself.
std::uint8_t FeedRunningCrc8(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bytes,
                             std::size_t count) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block) return 0;
  block.setRunningCrc8(crc::Crc8(bytes, count, block.runningCrc8()));
  return block.runningCrc8();
}

std::uint16_t FeedRunningCrc16(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bytes,
                               std::size_t count) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block) return 0;
  // The stored CRC is the seed, so a run fed in pieces ends at the same value as one fed whole.
  block.setRunningCrc16(crc::Crc16(bytes, count, block.runningCrc16()));
  return block.runningCrc16();
}

}  // namespace vesk
