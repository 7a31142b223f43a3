/*
 * Holds a port's current ROM number and selects that device on the bus, at normal speed, at
 * overdrive or by a search pass. The selecting routines first run the entry checks, which also end
 * the read stream, and then fetch the ROM number through LkRom. Access tries overdrive first where
 * it may, confirms it by reading the ROM number back, and otherwise falls back to the 0x55
 * selection. The record of the last failed overdrive device is one per process, not one per port,
 * so a failure on one port also steers Access on the others.
 */
#include "bus/selection.h"

#include <array>

#include "bus/search.h"
#include "bus/speed.h"
#include "dispatch/state_buffer.h"

namespace vesk {

namespace {

constexpr int kRomBytes = VESK_ROM_BUFFER_ELEMENTS;
constexpr int kRomBits = 64;
constexpr int kMaxOverdriveResets = 4;
constexpr int kMinimumGoodPositions = 8;
// Byte of the FamilySpec record that says whether the family may be selected at
// overdrive speed.
constexpr int kFamilySpecOverdriveCapable = 5;
constexpr int kFamilySpecSize = VESK_FAMILY_SPEC_SIZE;

// Widened ROM buffer of the last device whose overdrive selection failed.
std::array<std::int32_t, kRomBytes> failedOverdriveRom{};

using RomBuffer = std::array<short, kRomBytes>;

// Block, valid session, port ready: the checks every selection routine makes first.
short EntryChecks(int session, unsigned char* stateBuffer, PortStateBlock* block) {
  *block = GetPortBlock(session, stateBuffer);
  if (!*block || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  if (LkPortSetup(session) != VESK_OK) return VESK_BUS_PORT_FAULT;
  return VESK_OK;
}

// The checks of a routine that resets and selects on the bus, which ends the
// device's read stream.
short SelectionEntryChecks(int session, unsigned char* stateBuffer, PortStateBlock* block) {
  const short checked = EntryChecks(session, stateBuffer, block);
  // The stream ends only once the checks have passed; a refused call leaves it as it was, and
  // block may be empty then.
  if (checked == VESK_OK) block->endReadStream();
  return checked;
}

bool ReadCurrentRom(int session, unsigned char* stateBuffer, RomBuffer* rom) {
  // A zero element 0 asks LkRom to read; leftover stack values there would make it set a new
  // current device instead.
  rom->fill(0);
  return LkRom(session, stateBuffer, rom->data()) == VESK_OK;
}

std::uint8_t RomByte(const RomBuffer& rom, int i) { return static_cast<std::uint8_t>(rom[i] & 0xFF); }

bool IsFailedOverdriveDevice(const RomBuffer& rom) {
  for (int i = 0; i < kRomBytes; ++i) {
    if (failedOverdriveRom[i] != static_cast<std::int32_t>(rom[i])) return false;
  }
  return true;
}

void RecordFailedOverdrive(const RomBuffer& rom) {
  // Only one device is remembered: a failure of another replaces it, and the first is then tried
  // at overdrive again.
  for (int i = 0; i < kRomBytes; ++i) failedOverdriveRom[i] = rom[i];
}

bool OverdriveCapable(int session, unsigned char* stateBuffer) {
  unsigned char spec[kFamilySpecSize] = {};
  // A failed family lookup counts as not capable, so Access goes straight to the 0x55 selection.
  return GetFamilySpec(session, stateBuffer, spec) == VESK_OK && spec[kFamilySpecOverdriveCapable] != 0;
}

bool EchoesRom(const unsigned char* echoed, const RomBuffer& rom) {
  for (int i = 0; i < kRomBytes; ++i) {
    if (echoed[i] != RomByte(rom, i)) return false;
  }
  return true;
}

// Confirms an overdrive selection by reading the ROM number back at overdrive
// speed (0x33 and eight read slots).
bool ReadRomMatches(int session, const RomBuffer& rom) {
  unsigned char block[1 + kRomBytes];
  block[0] = kReadRomCommand;
  // Sending 0xFF leaves the slots to the device, whose ROM bytes come back in place of these.
  for (int i = 1; i <= kRomBytes; ++i) block[i] = 0xFF;
  return LkBlockIO(session, block, sizeof block) > 0 && EchoesRom(block + 1, rom);
}

short MatchAtNormalSpeed(int session, const RomBuffer& rom) {
  unsigned char block[1 + kRomBytes];
  block[0] = kMatchRomCommand;
  for (int i = 0; i < kRomBytes; ++i) block[1 + i] = RomByte(rom, i);
  if (LkBlockIO(session, block, sizeof block) < 0) return 0;
  if (block[0] != kMatchRomCommand || !EchoesRom(block + 1, rom)) return 0;
  return VESK_OK;
}

}  // namespace

void ClearFailedOverdriveRecord() { failedOverdriveRom.fill(0); }

int BufferBit(int operation, int value, int index, std::uint8_t* buffer) {
  // Bits count from the low end of each byte: index 10 is bit 2 of byte 1, mask 0x04.
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << (index % 8));
  std::uint8_t& byte = buffer[index / 8];
  if (operation == 0) {
    if (value != 0) {
      byte |= mask;
    } else {
      byte &= static_cast<std::uint8_t>(~mask);
    }
    return VESK_OK;
  }
  return (byte & mask) ? 1 : 0;
}

short StrongAccessPass(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command) {
  PortStateBlock block;
  if (const short checked = SelectionEntryChecks(session, stateBuffer, &block); checked != VESK_OK) return checked;
  RomBuffer rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  std::uint8_t romBytes[kRomBytes];
  for (int i = 0; i < kRomBytes; ++i) romBytes[i] = RomByte(rom, i);

  // Per ROM bit three slots: two read slots (the bit, its complement) and the
  // written direction, which is the ROM bit itself.
  constexpr int kSlotBytes = 3 * kRomBits / 8;
  // 25 bytes: the command and 3 × 64 = 192 slots.
  std::uint8_t exchange[1 + kSlotBytes];
  exchange[0] = command;
  // The fill keeps both read slots of each position at 1; the loop below overwrites only the
  // third. ROM bit 5 reads in slots 15 and 16 and writes in slot 17.
  for (int i = 1; i <= kSlotBytes; ++i) exchange[i] = 0xFF;
  std::uint8_t* slots = exchange + 1;
  for (int i = 0; i < kRomBits; ++i) BufferBit(0, BufferBit(1, 0, i, romBytes), 3 * i + 2, slots);

  if (LkBlockIO(session, exchange, sizeof exchange) < 0) return 0;

  int goodPositions = 0;
  for (int i = 0; i < kRomBits; ++i) {
    // The bit counts 2 and its complement 1: pair 2 is a read 1, pair 1 a read 0, pair 0 means
    // devices differ here, and pair 3 that none answered.
    const int pair = 2 * BufferBit(1, 0, 3 * i, slots) + BufferBit(1, 0, 3 * i + 1, slots);
    // One unanswered position voids the whole pass, whatever was counted before it.
    if (pair == 3) {
      goodPositions = 0;
      break;
    }
    const int romBit = BufferBit(1, 0, i, romBytes);
    // Pair 0 neither counts nor voids the pass: with 57 such positions at most 7 can count, and
    // the result is 0.
    if ((romBit == 1 && pair == 2) || (romBit == 0 && pair == 1)) ++goodPositions;
  }
  return goodPositions >= kMinimumGoodPositions ? 1 : 0;
}

namespace generic {

short VESK_API Rom(int session, unsigned char* stateBuffer, short* romBuffer) {
  const PortStateBlock block = GetPortBlock(session, stateBuffer);
  if (!block || romBuffer == nullptr || LkValidSession(session) != VESK_OK) return VESK_NO_SESSION;
  std::uint8_t* stored = block.rom();
  if (romBuffer[0] == 0) {
    for (int i = 0; i < kRomBytes; ++i) romBuffer[i] = stored[i];
    return VESK_OK;
  }
  if (block.autoOverdrive() != 0) LeaveOverdrive(session);
  ClearListPosition(session, stateBuffer);
  block.endReadStream();
  // Setting the job's own device again finds no differing byte and keeps the job open.
  if (ProgramJobOpen(stateBuffer)) {
    const std::uint8_t* jobDevice = GetJobArea(session, stateBuffer).jobDevice();
    for (int i = 0; i < kRomBytes; ++i) {
      if (jobDevice[i] != static_cast<std::uint8_t>(romBuffer[i] & 0xFF)) {
        SetProgramJobFlag(stateBuffer, 0);  // another device abandons the open job
        break;
      }
    }
  }
  for (int i = 0; i < kRomBytes; ++i) stored[i] = static_cast<std::uint8_t>(romBuffer[i] & 0xFF);
  return VESK_OK;
}

short VESK_API Access(int session, unsigned char* stateBuffer) {
  PortStateBlock block;
  if (const short checked = SelectionEntryChecks(session, stateBuffer, &block); checked != VESK_OK) return checked;
  const bool capable = OverdriveCapable(session, stateBuffer);
  RomBuffer rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return 0;

  if (block.autoOverdrive() != 0 && capable) {
    const bool failedBefore = IsFailedOverdriveDevice(rom);
    bool atOverdrive = PortAtOverdrive(session);
    bool switchedHere = false;
    // A port already at overdrive skips LkOverAccess and only has the ROM number confirmed; a
    // remembered device at normal speed goes on to the 0x55 selection.
    if (!failedBefore && !atOverdrive) {
      atOverdrive = LkOverAccess(session, stateBuffer) > 0;
      switchedHere = true;
    }
    if (atOverdrive && ReadRomMatches(session, rom)) return VESK_OK;
    // LkOverAccess may have left the port at overdrive even when it failed (the
    // speed change comes before the ROM bytes); the 0x55 selection below is a
    // normal-speed one, so the port goes back first and the device is remembered.
    if (atOverdrive || switchedHere) {
      SetNormalSpeed(session);
      RecordFailedOverdrive(rom);
    }
  }
  return MatchAtNormalSpeed(session, rom);
}

short VESK_API OverAccess(int session, unsigned char* stateBuffer) {
  PortStateBlock block;
  if (const short checked = SelectionEntryChecks(session, stateBuffer, &block); checked != VESK_OK) return checked;
  // The resets and the 0x69 byte go out at normal speed; only the ROM bytes follow at overdrive.
  LeaveOverdrive(session);
  RomBuffer rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;

  short reset = LkTouchReset(session);
  // The reset above counts as the first, so at most four are made; if the fourth still asks for
  // another, the presence test below returns 0.
  for (int resets = 1; reset == VESK_RESET_AGAIN && resets < kMaxOverdriveResets; ++resets) {
    reset = LkTouchReset(session);
  }
  if (reset != VESK_RESET_PRESENCE && reset != VESK_RESET_ALARM_PRESENCE) return 0;

  const short echo = LkTouchByte(session, kOverdriveMatchCommand);
  // The sign is tested before masking, because a negative result such as -151 masks to 0x69 and
  // would pass as the echo.
  if (echo < 0 || (echo & 0xFF) != kOverdriveMatchCommand) return 0;
  // A failure after this step returns without changing the speed back; Access does that itself.
  if (LkVantorCom(session, 0, 1) != VESK_OK) return 0;

  unsigned char romBytes[kRomBytes];
  for (int i = 0; i < kRomBytes; ++i) romBytes[i] = RomByte(rom, i);
  if (LkBlockStream(session, romBytes, kRomBytes) != kRomBytes) return VESK_BUS_ROM_NOT_EXCHANGED;
  // The exchange works in place, so romBytes now holds what came back and is compared with the
  // number sent.
  return EchoesRom(romBytes, rom) ? 1 : 0;
}

short VESK_API StrongAccess(int session, unsigned char* stateBuffer) {
  return StrongAccessPass(session, stateBuffer, kSearchAllCommand);
}

short VESK_API StrongAlarmAccess(int session, unsigned char* stateBuffer) {
  return StrongAccessPass(session, stateBuffer, kSearchAlarmCommand);
}

short VESK_API AutoOverDrive(int session, unsigned char* stateBuffer, short mode) {
  PortStateBlock block;
  if (const short checked = EntryChecks(session, stateBuffer, &block); checked != VESK_OK) return checked;
  if (mode != 0 && mode != 1) return 0;
  // This must precede the store below, since the old flag tells whether automatic overdrive was
  // on.
  if (mode == 0 && block.autoOverdrive() == 1) LeaveOverdrive(session);
  block.setAutoOverdrive(static_cast<std::uint8_t>(mode));
  return VESK_OK;
}

}  // namespace generic
}  // namespace vesk
