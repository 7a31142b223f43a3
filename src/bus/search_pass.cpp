#include "bus/search_pass.h"

#include "bus/crc.h"
#include "dispatch/vesk32.h"

namespace vesk {
namespace {

constexpr int kFamilyBits = 8;
constexpr int kNoDeviceAnswered = 3;  // both slots of a pair read 1
// Family 0x1C (and 0x9C) devices compute their CRC-8 with 0x7F in place of byte 1.
constexpr std::uint8_t kSubstitutedCrcFamily = 0x1C;
constexpr std::uint8_t kSubstitutedCrcByte = 0x7F;

bool PresenceSeen(short reset) { return reset == VESK_RESET_PRESENCE || reset == VESK_RESET_ALARM_PRESENCE; }

void ClearSearchPosition(const PortStateBlock& block) {
  block.setLastDiscrepancy(0);
  block.setLastDevice(0);
  block.setLastFamilyDiscrepancy(0);
}

void FeedCrc8(const PortStateBlock& block, std::uint8_t byte) {
  block.setRunningCrc8(crc::Crc8Update(block.runningCrc8(), byte));
}

// Walks the 64 bit positions from the pair of position 1. Returns the last zero
// (position of the last 0 branch taken at a conflict) when every position was
// answered and every exchange succeeded; -1 when the walk stopped early.
int WalkRomBits(const PortStateBlock& block, SearchLine& line, int firstPair) {
  std::uint8_t* rom = block.rom();
  int lastZero = 0;
  int byteIndex = 0;
  std::uint8_t mask = 1;
  int pair = firstPair;
  for (int position = 1; position <= kSearchRomBits; ++position) {
    if (pair < 0 || pair == kNoDeviceAnswered) return -1;

    bool direction;
    if (pair != 0) {
      direction = (pair & 1) == 0;
    } else {
      if (position < block.lastDiscrepancy()) {
        direction = SearchRomBit(rom, position);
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
    pair = line.Step(position, direction);
    if (pair == SearchLine::kDirectionFailed) return -1;

    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0) {
      const bool substitute = byteIndex == 1 && (rom[0] & 0x7F) == kSubstitutedCrcFamily;
      FeedCrc8(block, substitute ? kSubstitutedCrcByte : rom[byteIndex]);
      ++byteIndex;
      mask = 1;
    }
  }
  return lastZero;
}

}  // namespace

short SearchPass(std::int32_t session, std::uint8_t* stateBuffer, short resetState, short resetBus, short command,
                 SearchLine& line) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || !line.SessionValid()) return VESK_NO_SESSION;
  if (!line.PortReady()) return VESK_BUS_PORT_FAULT;

  short result = 0;
  block.setRunningCrc8(0);
  block.endReadStream();
  block.setListingPosition(0);
  if (resetState != 0) ClearSearchPosition(block);

  if (block.lastDevice() != 1) {
    if (resetBus != 0 && !PresenceSeen(line.Reset())) {
      block.setLastDiscrepancy(0);
      return 0;
    }
    const int firstPair = line.Begin(static_cast<std::uint8_t>(command & 0xFF), block, resetBus != 0);
    if (firstPair >= 0) {
      const int lastZero = WalkRomBits(block, line, firstPair);
      if (lastZero >= 0 && block.runningCrc8() == 0) {
        block.setLastDiscrepancy(static_cast<std::uint8_t>(lastZero));
        block.setLastDevice(lastZero == 0 ? 1 : 0);
        result = VESK_OK;
      }
    }
  }

  // An all-zero ROM number has a CRC-8 of 0 too; a bus that reads 0 everywhere
  // must not yield a device.
  if (result == 0 || block.rom()[0] == 0) {
    ClearSearchPosition(block);
    result = 0;
  }
  line.PassDone(block, resetBus, command, result);
  return result;
}

short SearchFromStart(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command, SearchLine& line) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || !line.SessionValid()) return VESK_NO_SESSION;
  ClearSearchPosition(block);
  return SearchPass(session, stateBuffer, 1, 1, command, line);
}

}  // namespace vesk
