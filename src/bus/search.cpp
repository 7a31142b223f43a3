/*
 * Runs device searches one slot at a time and offers them as the generic First, Next, Search and
 * alarm routines. Each call builds a short-lived SlotBySlotLine and hands it to the shared pass,
 * which decides every direction; the place in the enumeration lives in the port's PortStateBlock,
 * not here. FamilySearchSetup and SkipFamily touch only that stored place, so their effect shows
 * in the next pass.
 */
#include "bus/search.h"

#include "bus/search_pass.h"
#include "bus/speed.h"
#include "dispatch/debug_log.h"
#include "dispatch/state_buffer.h"

namespace vesk {

namespace {

constexpr short kFamilySetupDiscrepancy = 64;
constexpr int kFamilyBits = 8;
constexpr int kSearchLogLevel = 1;  // search lines appear above this level

}  // namespace

void LogSearchPass(std::int32_t session, const PortStateBlock& block, short resetBus, short command, short result) {
  if (DebugLevel() <= kSearchLogLevel) return;
  // The mask keeps a negative command to four hex digits, since the conversion from short extends
  // the sign: -1 prints as FFFF.
  DebugPrint("__VESK32_%04X_Search>> reset %d, cmd %02X, ld %d, lf %d, last %d\n",
             static_cast<unsigned>(session), resetBus, static_cast<unsigned>(command) & 0xFFFFu,
             block.lastDiscrepancy(), block.lastFamilyDiscrepancy(), block.lastDevice());
  if (result != VESK_OK) return;
  const std::uint8_t* rom = block.rom();
  // The device line is formatted whole so that it reaches the log as one line.
  DebugPrint("  found device: %02X %02X %02X %02X %02X %02X %02X %02X \n", rom[0], rom[1], rom[2], rom[3],
             rom[4], rom[5], rom[6], rom[7]);
}

namespace {

// The generic search's line side: every slot is its own LkTouchBit, through the
// dispatch table, and every pass that reaches its end is logged.
class SlotBySlotLine final : public SearchLine {
 public:
  explicit SlotBySlotLine(std::int32_t session) : session_(session) {}

  bool SessionValid() override { return LkValidSession(session_) == 1; }
  bool PortReady() override { return LkPortSetup(session_) == 1; }
  short Reset() override { return LkTouchReset(session_); }
  int Begin(std::uint8_t command, const PortStateBlock&, bool) override {
    if (LkTouchByte(session_, command) < 0) return -1;
    return ReadPair();
  }
  int Step(int position, bool direction) override {
    if (LkTouchBit(session_, direction ? 1 : 0) < 0) return kDirectionFailed;
    if (position == kSearchRomBits) return 0;
    const int pair = ReadPair();
    // ReadPair's -1 must be translated here, because as a Step result -1 would say that the
    // direction itself was never written.
    return pair < 0 ? kPairFailed : pair;
  }
  void PassDone(const PortStateBlock& block, short resetBus, short command, short result) override {
    LogSearchPass(session_, block, resetBus, command, result);
  }

 private:
  int ReadPair() {
    const short a = LkTouchBit(session_, 1);
    if (a < 0) return -1;
    const short b = LkTouchBit(session_, 1);
    if (b < 0) return -1;
    // The first slot lands in bit 1: slots 1 and 0 give 2, which the pass takes as direction 1; 0
    // and 1 give 1, direction 0; 0 and 0 give 0, a conflict; 1 and 1 give 3, nobody answered.
    return ((a & 0xFF) * 2 | (b & 0xFF)) & 0xFF;
  }

  std::int32_t session_;
};

short GenericPass(std::int32_t session, std::uint8_t* stateBuffer, short resetState, short resetBus,
                  short command) {
  SlotBySlotLine line(session);
  return SearchPass(session, stateBuffer, resetState, resetBus, command, line);
}

short GenericFromStart(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t command) {
  SlotBySlotLine line(session);
  return SearchFromStart(session, stateBuffer, command, line);
}

}  // namespace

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
  return GenericFromStart(session, stateBuffer, kSearchAllCommand);
}

// After the last device the pass sends nothing, returns 0 and clears the position, so the call
// after that starts the enumeration again.
short VESK_API Next(int session, unsigned char* stateBuffer) {
  return GenericPass(session, stateBuffer, 0, 1, kSearchAllCommand);
}

short VESK_API Search(int session, unsigned char* stateBuffer, short resetState, short resetBus,
                      short command) {
  return GenericPass(session, stateBuffer, resetState, resetBus, command);
}

short VESK_API FirstAlarm(int session, unsigned char* stateBuffer) {
  return GenericFromStart(session, stateBuffer, kSearchAlarmCommand);
}

short VESK_API NextAlarm(int session, unsigned char* stateBuffer) {
  return GenericPass(session, stateBuffer, 0, 1, kSearchAlarmCommand);
}

short VESK_API FamilySearchSetup(int session, unsigned char* stateBuffer, short familyCode) {
  if (familyCode < 0 || familyCode > 0xFF) return 0;
  PortStateBlock block;
  if (const short checked = CheckedBlock(session, stateBuffer, &block); checked != VESK_OK) return checked;
  short rom[VESK_ROM_BUFFER_ELEMENTS] = {familyCode, 0, 0, 0, 0, 0, 0, 0};
  LkRom(session, stateBuffer, rom);
  // With 64 stored, a conflict at positions 1 to 63 follows the ROM number just written, so the
  // pass heads for the family code and then for zeros. Where devices agree on a bit, their answer
  // wins: if none of this family is present, another family's device can be found, and the caller
  // must compare the code.
  block.setLastDiscrepancy(kFamilySetupDiscrepancy);
  // A set flag would make the next pass end without searching.
  block.setLastDevice(0);
  return VESK_OK;
}

short VESK_API SkipFamily(int session, unsigned char* stateBuffer) {
  PortStateBlock block;
  if (const short checked = CheckedBlock(session, stateBuffer, &block); checked != VESK_OK) return checked;
  const std::uint8_t familyDiscrepancy = block.lastFamilyDiscrepancy();
  // The next pass repeats the path up to this position and takes the 1 branch there. With 4
  // stored, conflicts at positions 1 to 3 follow the old ROM number and position 4 becomes 1,
  // which leaves the current family.
  block.setLastDiscrepancy(familyDiscrepancy);
  // With no 0 branch left open within the 8 family bits there is no further family to reach, so
  // the next pass is made to report the end.
  if (familyDiscrepancy == 0 || familyDiscrepancy > kFamilyBits) block.setLastDevice(1);
  return VESK_OK;
}

}  // namespace generic
}  // namespace vesk
