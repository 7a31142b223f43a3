#include "bus/search.h"

#include "bus/crc_exports.h"
#include "bus/speed.h"
#include "dispatch/debug_log.h"
#include "dispatch/state_buffer.h"

namespace vesk {

namespace {

constexpr int kRomBits = 64;
constexpr int kFamilyBits = 8;
constexpr std::uint8_t kNoDeviceAnswered = 3;  // both slots of a pair read 1
// Family 0x1C (and 0x9C) devices compute their CRC-8 with 0x7F in place of byte 1.
constexpr std::uint8_t kSubstitutedCrcFamily = 0x1C;
constexpr std::uint8_t kSubstitutedCrcByte = 0x7F;
constexpr short kFamilySetupDiscrepancy = 64;
constexpr int kSearchLogLevel = 1;  // search lines appear above this level

bool PresenceSeen(short reset) { return reset == VESK_RESET_PRESENCE || reset == VESK_RESET_ALARM_PRESENCE; }

void ClearSearchPosition(const PortStateBlock& block) {
  block.setLastDiscrepancy(0);
  block.setLastDevice(0);
  block.setLastFamilyDiscrepancy(0);
}

bool RomBit(const std::uint8_t* rom, int position) {
  const int index = position - 1;
  return (rom[index / 8] >> (index % 8)) & 1;
}

// Walks the 64 bit positions. Returns the last zero (position of the last 0 branch
// taken at a conflict) when every position was answered and every bus exchange
// succeeded; -1 when the walk stopped early.
int WalkRomBits(std::int32_t session, std::uint8_t* stateBuffer, const PortStateBlock& block) {
  std::uint8_t* rom = block.rom();
  int lastZero = 0;
  int byteIndex = 0;
  std::uint8_t mask = 1;
  for (int position = 1; position <= kRomBits; ++position) {
    const short a = LkTouchBit(session, 1);
    if (a < 0) return -1;
    const short b = LkTouchBit(session, 1);
    if (b < 0) return -1;
    const std::uint8_t pair = static_cast<std::uint8_t>(((a & 0xFF) * 2 | (b & 0xFF)) & 0xFF);
    if (pair == kNoDeviceAnswered) return -1;

    bool direction;
    if (pair != 0) {
      direction = (pair & 1) == 0;
    } else {
      if (position < block.lastDiscrepancy()) {
        direction = RomBit(rom, position);
      } else {
        direction = position == block.lastDiscrepancy();
      }
      if (!direction) lastZero = position;
      if (lastZero <= kFamilyBits) block.setLastFamilyDiscrepancy(static_cast<std::uint8_t>(lastZero));
    }

    if (direction) {
      rom[byteIndex] |= mask;
    } else {
      rom[byteIndex] &= static_cast<std::uint8_t>(~mask);
    }
    if (LkTouchBit(session, direction ? 1 : 0) < 0) return -1;

    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0) {
      const bool substitute = byteIndex == 1 && (rom[0] & 0x7F) == kSubstitutedCrcFamily;
      RunningCrc8(session, stateBuffer, substitute ? kSubstitutedCrcByte : rom[byteIndex]);
      ++byteIndex;
      mask = 1;
    }
  }
  return lastZero;
}

void LogPass(std::int32_t session, const PortStateBlock& block, short resetBus, short command, short result) {
  if (DebugLevel() <= kSearchLogLevel) return;
  DebugPrint("__VESK32_%04X_Search>> reset %d, cmd %02X, ld %d, lf %d, last %d\n",
             static_cast<unsigned>(session), resetBus, static_cast<unsigned>(command) & 0xFFFFu,
             block.lastDiscrepancy(), block.lastFamilyDiscrepancy(), block.lastDevice());
  if (result != VESK_OK) return;
  const std::uint8_t* rom = block.rom();
  // The device line is formatted whole so that it reaches the log as one line.
  DebugPrint("  found device: %02X %02X %02X %02X %02X %02X %02X %02X \n", rom[0], rom[1], rom[2], rom[3],
             rom[4], rom[5], rom[6], rom[7]);
}

}  // namespace

short SearchPass(std::int32_t session, std::uint8_t* stateBuffer, short resetState, short resetBus,
                 short command) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_BUS_PORT_FAULT;

  short result = 0;
  block.setRunningCrc8(0);
  block.endReadStream();
  ClearListPosition(session, stateBuffer);
  if (resetState != 0) ClearSearchPosition(block);

  if (block.lastDevice() != 1) {
    if (resetBus != 0 && !PresenceSeen(LkTouchReset(session))) {
      block.setLastDiscrepancy(0);
      return 0;
    }
    if (LkTouchByte(session, static_cast<short>(command & 0xFF)) >= 0) {
      const int lastZero = WalkRomBits(session, stateBuffer, block);
      if (lastZero >= 0 && block.runningCrc8() == 0) {
        block.setLastDiscrepancy(static_cast<std::uint8_t>(lastZero));
        block.setLastDevice(lastZero == 0 ? 1 : 0);
        result = 1;
      }
    }
  }

  // An all-zero ROM number has a CRC-8 of 0 too; a bus that reads 0 everywhere
  // must not yield a device.
  if (result == 0 || block.rom()[0] == 0) {
    ClearSearchPosition(block);
    result = 0;
  }
  LogPass(session, block, resetBus, command, result);
  return result;
}

short SearchFromStart(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  ClearSearchPosition(block);
  return SearchPass(session, stateBuffer, 1, 1, command);
}

void LeaveOverdrive(std::int32_t session) {
  if (PortAtOverdrive(session)) SetNormalSpeed(session);
}

void ClearListPosition(std::int32_t session, std::uint8_t* stateBuffer) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (block) block.setListingPosition(0);
}

namespace generic {

namespace {
// Entry checks shared by the family routines: block, valid session, port ready.
short CheckedBlock(int session, unsigned char* stateBuffer, PortStateBlock* block) {
  *block = GetPortBlock(session, stateBuffer);
  if (!*block || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_BUS_PORT_FAULT;
  return VESK_OK;
}
}  // namespace

short VESK_API First(int session, unsigned char* stateBuffer) {
  return SearchFromStart(session, stateBuffer, kSearchAllCommand);
}

short VESK_API Next(int session, unsigned char* stateBuffer) {
  return SearchPass(session, stateBuffer, 0, 1, kSearchAllCommand);
}

short VESK_API Search(int session, unsigned char* stateBuffer, short resetState, short resetBus,
                      short command) {
  return SearchPass(session, stateBuffer, resetState, resetBus, command);
}

short VESK_API FirstAlarm(int session, unsigned char* stateBuffer) {
  return SearchFromStart(session, stateBuffer, kSearchAlarmCommand);
}

short VESK_API NextAlarm(int session, unsigned char* stateBuffer) {
  return SearchPass(session, stateBuffer, 0, 1, kSearchAlarmCommand);
}

short VESK_API FamilySearchSetup(int session, unsigned char* stateBuffer, short familyCode) {
  if (familyCode < 0 || familyCode > 0xFF) return 0;
  PortStateBlock block;
  if (const short checked = CheckedBlock(session, stateBuffer, &block); checked != VESK_OK) return checked;
  short rom[VESK_ROM_BUFFER_ELEMENTS] = {familyCode, 0, 0, 0, 0, 0, 0, 0};
  LkRom(session, stateBuffer, rom);
  block.setLastDiscrepancy(kFamilySetupDiscrepancy);
  block.setLastDevice(0);
  return VESK_OK;
}

short VESK_API SkipFamily(int session, unsigned char* stateBuffer) {
  PortStateBlock block;
  if (const short checked = CheckedBlock(session, stateBuffer, &block); checked != VESK_OK) return checked;
  const std::uint8_t familyDiscrepancy = block.lastFamilyDiscrepancy();
  block.setLastDiscrepancy(familyDiscrepancy);
  if (familyDiscrepancy == 0 || familyDiscrepancy > kFamilyBits) block.setLastDevice(1);
  return VESK_OK;
}

}  // namespace generic
}  // namespace vesk
