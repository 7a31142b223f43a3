#include "bus/programming.h"

#include <cstddef>

#include "bus/crc.h"
#include "bus/memory_selection.h"
#include "bus/redirection_map.h"
#include "family/family_spec.h"
#include "family/family_table.h"
#include "family/memory_kind.h"

namespace vesk {

namespace {


constexpr std::uint8_t kWriteDataCommand = 0x0F;
constexpr std::uint8_t kWriteStatusCommand = 0x55;
// Signed, for the byte-address arithmetic below.
constexpr int kPageBytes = VESK_PAGE_SIZE;
constexpr int kStatusPageBytes = VESK_STATUS_PAGE_SIZE;

// 8, 4 and 2 bits per pulse are the group sizes a device can be asked for; any
// other value is taken as 2 and written back to the caller's variable.
void NormaliseGroupSize(short* groupSize) {
  if (*groupSize != 8 && *groupSize != 4 && *groupSize != 2) *groupSize = 2;
}

std::uint8_t Bit(int i) { return static_cast<std::uint8_t>(1u << i); }

// Reads a page back through the dispatch into a buffer big enough for every kind.
// The number of bytes read, or -4 when the read failed or answered fewer than
// `needed` bytes.
short ReadBack(int session, unsigned char* stateBuffer, int page, short mode, unsigned char* buffer, int needed) {
  const short read = LkExtendedReadPage(session, stateBuffer, static_cast<short>(page), buffer, mode);
  if (read < needed) return read < 0 ? read : VESK_BUS_DEVICE_FAILED;
  return read;
}

// The programmable device: an EPROM kind, with its FamilySpec.
short EpromDevice(int session, unsigned char* stateBuffer, DeviceSpec* memory) {
  if (ReadDeviceMemory(session, stateBuffer, memory) != VESK_OK) return VESK_BUS_NOT_ALLOWED;
  if (!IsEpromKind(memory->memoryKind())) return VESK_BUS_NOT_ALLOWED;
  return VESK_OK;
}

int DataMemoryBytes(const DeviceSpec& memory) { return (memory.highestDataPage() + 1) * kPageBytes; }

bool IsRedirectionByte(const DeviceSpec& memory, int statusAddress) {
  const unsigned pages = memory.highestDataPage() + 1u;
  const int first = RedirectionStatusAddress(memory.memoryKind(), 0);
  return statusAddress >= first && statusAddress < first + static_cast<int>(pages);
}

}  // namespace

namespace {

// What every pass of one byte sends its frame to.
struct ProgramTarget {
  std::uint8_t command;  // 0x0F data memory, 0x55 status memory
  std::uint16_t address;
  bool crc8;             // kind 2 answers with a CRC-8, kinds 3 and 4 with a CRC-16
  bool overdriveCapable;
};

// The next pass's pattern: the lowest of the value's 0 bits that the pattern
// still has at 1, at most `groupSize` of them, cleared. The number of bits it
// clears, or -11 when a bit the value has at 1 is 0 already (unless keepZeros).
short NextPattern(std::uint8_t value, short groupSize, bool keepZeros, std::uint8_t* pattern) {
  short count = 0;
  for (int i = 0; i < 8 && count < groupSize; ++i) {
    const bool valueBit = (value & Bit(i)) != 0;
    const bool patternBit = (*pattern & Bit(i)) != 0;
    if (!valueBit && patternBit) {
      *pattern = static_cast<std::uint8_t>(*pattern & ~Bit(i));
      ++count;
    } else if (valueBit && !patternBit && !keepZeros) {
      return VESK_BUS_ALREADY_ZERO;
    }
  }
  return count;
}

// One program frame: with a new command the selection, the write command and the
// address, else a continuation of the device's command; then the pattern and the
// CRC slots. The device's CRC covers what it received: the command, address and
// byte of a new command; from the address it moved on to for a continuation.
// VESK_OK when the CRC (and with a new command the echo) holds; -7; the
// selection's or the exchange's failure.
short SendProgramFrame(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, MemoryExchange& block,
                       const ProgramTarget& target, const RomNumber& rom, std::uint8_t pattern, bool newCommand) {
  const auto addressLow = static_cast<std::uint8_t>(target.address & 0xFF);
  const auto addressHigh = static_cast<std::uint8_t>(target.address >> 8);
  if (newCommand) {
    if (const short r = block.Select(Selection::ByRule, rom, target.overdriveCapable); r != VESK_OK) return r;
    block.Append(target.command);
    block.Append(addressLow);
    block.Append(addressHigh);
  } else {
    block.Continue();
  }
  block.Append(pattern);
  const std::size_t sent = block.Size();
  const std::size_t crcSlots = target.crc8 ? 1 : 2;
  if (target.crc8) {
    port.setRunningCrc8(newCommand ? 0 : addressLow);
    FeedRunningCrc8(session, stateBuffer, block.Bytes(0), sent);
  } else {
    port.setRunningCrc16(newCommand ? 0 : target.address);
    FeedRunningCrc16(session, stateBuffer, block.Bytes(0), sent);
  }
  block.Append(kReadSlot, crcSlots);
  if (const short r = block.Exchange(); r < 0) return r;
  bool good = target.crc8 ? FeedRunningCrc8(session, stateBuffer, block.Bytes(sent), crcSlots) == 0
                          : FeedRunningCrc16(session, stateBuffer, block.Bytes(sent), crcSlots) == crc::kCrc16Residue;
  if (newCommand) {
    good = good && block.At(0) == target.command && block.At(1) == addressLow && block.At(2) == addressHigh;
  }
  return good ? VESK_OK : VESK_BUS_CHECK_FAILED;
}

// After a pulse: a 1 in the byte read back where the pattern has a 0 means the
// pulse did not program its whole group, and the group halves (never below 2),
// its tries counted afresh.
void AdjustGroupSize(std::uint8_t read, std::uint8_t pattern, short* groupSize, int* tries) {
  if ((read & ~pattern & 0xFF) != 0 && *groupSize != 2) {
    *groupSize = static_cast<short>(*groupSize / 2);
    *tries = 0;
  }
}

}  // namespace

short ProgramCore(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t value, std::uint16_t address,
                  bool statusMemory, short* groupSize, bool keepZeros, bool newCommand) {
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port || groupSize == nullptr) return VESK_NO_SESSION;
  DeviceSpec memory;
  if (const short r = EpromDevice(session, stateBuffer, &memory); r != VESK_OK) return r;
  NormaliseGroupSize(groupSize);
  RomNumber rom;
  bool romRead = false;
  if (newCommand) {
    if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
    romRead = true;
  }
  const ProgramTarget target{statusMemory ? kWriteStatusCommand : kWriteDataCommand, address,
                             memory.memoryKind() == memory_kind::kEpromCrc8, memory.overdriveCapable()};
  MemoryExchange block(session, stateBuffer, port);

  std::uint8_t pattern = 0xFF;
  int passes = 0;
  int tries = 0;
  for (;;) {
    // Smaller groups need the full command at every pass: the device moves on to
    // the next address after each pulse.
    if (*groupSize < 8) newCommand = true;

    const short count = NextPattern(value, *groupSize, keepZeros, &pattern);
    if (count < 0) return count;
    if (count == 0 && passes > 0) return VESK_OK;

    if (newCommand && !romRead) {
      if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
      romRead = true;
    }
    if (const short r = SendProgramFrame(session, stateBuffer, port, block, target, rom, pattern, newCommand);
        r != VESK_OK) {
      return r;
    }

    if (const short pulse = LkProgramPulse(session); pulse < 0) return pulse;
    const short readBack = LkTouchByte(session, kReadSlot);
    if (readBack < 0) return readBack;
    const auto read = static_cast<std::uint8_t>(readBack & 0xFF);

    AdjustGroupSize(read, pattern, groupSize, &tries);
    if (tries > 8 / *groupSize + 2) return VESK_BUS_DEVICE_FAILED;
    ++tries;
    // With keepZeros a bit the value has at 1 is never sent as 0, even when the
    // read-back shows it at 0 (it may have been misread).
    pattern = keepZeros ? static_cast<std::uint8_t>(read | value) : read;
    ++passes;
  }
}

namespace generic {

short VESK_API ProgramByte(int session, unsigned char* stateBuffer, short value, short address, short statusFlag,
                           short* groupSize, short keepZeros) {
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != VESK_OK) return r;
  if (groupSize == nullptr) return VESK_NO_SESSION;
  DeviceSpec memory;
  if (const short r = EpromDevice(session, stateBuffer, &memory); r != VESK_OK) return r;
  RomNumber rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  const bool status = statusFlag != 0;
  const int end = status ? FamilyStatusPageCount(FamilyTableRow(rom[0])) * kStatusPageBytes
                         : DataMemoryBytes(memory);
  if (address < 0 || address >= end) return VESK_BUS_BEYOND_MEMORY;
  NormaliseGroupSize(groupSize);

  const auto byte = static_cast<std::uint8_t>(value & 0xFF);
  // A redirection byte about to change: the port's map of them no longer holds.
  if (status && IsRedirectionByte(memory, address)) ForgetRedirectionMap(session);
  const short r = ProgramCore(session, stateBuffer, byte, static_cast<std::uint16_t>(address), status, groupSize,
                              keepZeros != 0, true);
  if (r != VESK_OK) return r;

  // Kind 2 answers its writes with a CRC-8 of what it received, not of what it
  // holds: a byte that must become 0 is read back.
  if (memory.memoryKind() == memory_kind::kEpromCrc8 && byte == 0) {
    unsigned char page[40] = {};
    const int offset = status ? address : address % kPageBytes;
    const short read = ReadBack(session, stateBuffer, status ? 0 : address / kPageBytes,
                                status ? VESK_PAGE_STATUS : VESK_PAGE_DATA, page, offset + 1);
    if (read < 0) return read;
    if (page[offset] != 0) return VESK_BUS_DEVICE_FAILED;
  }
  return VESK_OK;
}

short VESK_API ProgramBlock(int session, unsigned char* stateBuffer, unsigned char* data, short length,
                            short address, short* groupSize) {
  if (length < 0 || length > kMaxProgramBlock) return VESK_BUS_BLOCK_TOO_LONG;
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != VESK_OK) return r;
  if ((length > 0 && data == nullptr) || groupSize == nullptr) return VESK_NO_SESSION;
  DeviceSpec memory;
  if (const short r = EpromDevice(session, stateBuffer, &memory); r != VESK_OK) return r;
  if (address < 0 || address + length > DataMemoryBytes(memory)) return VESK_BUS_BEYOND_MEMORY;
  if (length == 0) return 0;
  RomNumber rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  NormaliseGroupSize(groupSize);

  for (int i = 0; i < length; ++i) {
    const short r = ProgramCore(session, stateBuffer, data[i], static_cast<std::uint16_t>(address + i), false,
                                groupSize, false, i == 0);
    if (r != VESK_OK) return r;
  }

  bool restZero = true;
  for (int i = 1; i < length; ++i) restZero = restZero && data[i] == 0;
  if (memory.memoryKind() == memory_kind::kEpromCrc8 && restZero) {
    // Every page the block fills up to its last byte is read back and compared.
    const int end = address + length;
    for (int page = address / kPageBytes; page < end / kPageBytes; ++page) {
      unsigned char bytes[40] = {};
      if (ReadBack(session, stateBuffer, page, VESK_PAGE_DATA, bytes, kPageBytes) < 0) return VESK_BUS_DEVICE_FAILED;
      for (int offset = page == address / kPageBytes ? address % kPageBytes : 0; offset < kPageBytes; ++offset) {
        if (bytes[offset] != data[page * kPageBytes + offset - address]) return VESK_BUS_DEVICE_FAILED;
      }
    }
  }
  return length;
}

}  // namespace generic
}  // namespace vesk
