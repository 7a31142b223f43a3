// The exported forwarders: each finds the port type in the session handle and calls
// the type's DriverTable slot with the same arguments, or answers "not loaded".
//
// This is the hot path of every bus primitive: a table lookup and an indirect call,
// no allocation, no lock, no settings read.
#include "dispatch/driver_table.h"
#include "dispatch/vesk32.h"

namespace vesk {
namespace {

// The result of the optional entries that the library does not replace.

template <Slot S, short Missing, class... Args>
inline short Forward(int session, Args... args) {
  // The type comes from bits 4..7 of the handle, so 0x53 looks in the table of type 5. The slot is
  // read once into a local, which makes the pointer tested for null the same one that is called.
  const auto entry = Entry<S>(PortTypeOf(session));
  // Missing is a template argument, so each export fixes its own answer at compile time. A null
  // slot gives that answer whatever the reason it is null.
  return entry != nullptr ? entry(session, args...) : Missing;
}

}  // namespace
}  // namespace vesk

using vesk::Forward;
using vesk::Slot;

extern "C" {

// No forwarder loads a driver. Loading is done by the exports in sessions.cpp, so one of those has
// to come first for the handle's port type.
VESK_EXPORT short VESK_API LkSetup(int s) { return Forward<Slot::LkSetup, VESK_BUS_NOT_LOADED>(s); }
VESK_EXPORT short VESK_API LkTouchByte(int s, short byteValue) {
  // Only the low 8 bits travel on.
  return Forward<Slot::LkTouchByte, VESK_BUS_NOT_LOADED>(s, static_cast<short>(byteValue & 0xFF));
}
VESK_EXPORT short VESK_API LkTouchReset(int s) { return Forward<Slot::LkTouchReset, VESK_BUS_NOT_LOADED>(s); }
// The value goes on unmasked, unlike in LkTouchByte: a 2 or 0x101 reaches the driver as it was
// passed.
VESK_EXPORT short VESK_API LkTouchBit(int s, short bitValue) {
  return Forward<Slot::LkTouchBit, VESK_BUS_NOT_LOADED>(s, bitValue);
}
VESK_EXPORT short VESK_API LkClose(int s) { return Forward<Slot::LkClose, VESK_BUS_NOT_LOADED>(s); }
// A null slot answers VESK_BUS_ENTRY_MISSING here even when no driver is loaded for the type,
// because Forward looks no further than the slot.
VESK_EXPORT short VESK_API LkProgramPulse(int s) { return Forward<Slot::LkProgramPulse, VESK_BUS_ENTRY_MISSING>(s); }
VESK_EXPORT short VESK_API LkPortSetup(int s) { return Forward<Slot::LkPortSetup, VESK_BUS_NOT_LOADED>(s); }
VESK_EXPORT short VESK_API LkLine(int s, int value) { return Forward<Slot::LkLine, VESK_BUS_ENTRY_MISSING>(s, value); }
// LkExtendedStartSession calls this with 0, 0 to set normal speed and ignores the result, so a
// driver without this entry can still start a session.
VESK_EXPORT short VESK_API LkVantorCom(int s, short operation, short speed) {
  return Forward<Slot::LkVantorCom, VESK_BUS_ENTRY_MISSING>(s, operation, speed);
}
VESK_EXPORT short VESK_API LkVantorLevel(int s, short operation, short level, short prime) {
  return Forward<Slot::LkVantorLevel, VESK_BUS_ENTRY_MISSING>(s, operation, level, prime);
}
// The port's session stamp is left alone: SessionStampOf keeps returning the ended session's stamp
// until the next successful start on that port.
VESK_EXPORT short VESK_API LkEndSession(int s) { return Forward<Slot::LkEndSession, VESK_BUS_NOT_LOADED>(s); }
VESK_EXPORT short VESK_API LkValidSession(int s) { return Forward<Slot::LkValidSession, VESK_BUS_NOT_LOADED>(s); }
// No size travels with the buffer and nothing is checked here, so the caller must provide the room
// the driver needs.
VESK_EXPORT short VESK_API LkGetAdapterSpec(int s, char* buffer) {
  return Forward<Slot::LkGetAdapterSpec, VESK_BUS_NOT_LOADED>(s, buffer);
}

// The length is a short, so one call can name at most 32767 bytes. Zero and negative lengths are
// passed to the driver as they are.
VESK_EXPORT short VESK_API LkBlockIO(int s, unsigned char* block, short length) {
  return Forward<Slot::LkBlockIO, VESK_BUS_NOT_LOADED>(s, block, length);
}
VESK_EXPORT short VESK_API LkBlockStream(int s, unsigned char* block, short length) {
  return Forward<Slot::LkBlockStream, VESK_BUS_ENTRY_MISSING>(s, block, length);
}

// LkFirst, LkNext, LkFirstAlarm and LkNextAlarm prepare the port before they
// forward: they live with the search (bus/search_forwarders.cpp).
VESK_EXPORT short VESK_API LkSearch(int s, unsigned char* sb, short resetState, short resetBus, short command) {
  // The two reset arguments and the command are neighbouring shorts, so swapping them would still
  // compile. Keep the order of the slot's signature.
  return Forward<Slot::LkSearch, VESK_BUS_NOT_LOADED>(s, sb, resetState, resetBus, command);
}
VESK_EXPORT short VESK_API LkFamilySearchSetup(int s, unsigned char* sb, short familyCode) {
  return Forward<Slot::LkFamilySearchSetup, VESK_BUS_NOT_LOADED>(s, sb, familyCode);
}
VESK_EXPORT short VESK_API LkSkipFamily(int s, unsigned char* sb) {
  return Forward<Slot::LkSkipFamily, VESK_BUS_NOT_LOADED>(s, sb);
}

// romBuffer points to shorts, whereas the port block keeps its ROM number as 8 single bytes, so a
// plain memcpy between the two would not convert them.
VESK_EXPORT short VESK_API LkRom(int s, unsigned char* sb, short* romBuffer) {
  return Forward<Slot::LkRom, VESK_BUS_NOT_LOADED>(s, sb, romBuffer);
}
VESK_EXPORT short VESK_API LkAccess(int s, unsigned char* sb) { return Forward<Slot::LkAccess, VESK_BUS_NOT_LOADED>(s, sb); }
VESK_EXPORT short VESK_API LkOverAccess(int s, unsigned char* sb) {
  return Forward<Slot::LkOverAccess, VESK_BUS_NOT_LOADED>(s, sb);
}
VESK_EXPORT short VESK_API LkStrongAccess(int s, unsigned char* sb) {
  return Forward<Slot::LkStrongAccess, VESK_BUS_NOT_LOADED>(s, sb);
}
VESK_EXPORT short VESK_API LkStrongAlarmAccess(int s, unsigned char* sb) {
  return Forward<Slot::LkStrongAlarmAccess, VESK_BUS_NOT_LOADED>(s, sb);
}
VESK_EXPORT short VESK_API LkAutoOverDrive(int s, unsigned char* sb, short mode) {
  return Forward<Slot::LkAutoOverDrive, VESK_BUS_NOT_LOADED>(s, sb, mode);
}

VESK_EXPORT short VESK_API LkExtendedReadPage(int s, unsigned char* sb, short page, unsigned char* buffer,
                                              short mode) {
  return Forward<Slot::LkExtendedReadPage, VESK_BUS_NOT_LOADED>(s, sb, page, buffer, mode);
}
VESK_EXPORT short VESK_API LkReadPacket(int s, unsigned char* sb, short page, unsigned char* buffer,
                                        short lengthLimit) {
  return Forward<Slot::LkReadPacket, VESK_BUS_NOT_LOADED>(s, sb, page, buffer, lengthLimit);
}
VESK_EXPORT short VESK_API LkWritePacket(int s, unsigned char* sb, short page, unsigned char* data, short length) {
  return Forward<Slot::LkWritePacket, VESK_BUS_NOT_LOADED>(s, sb, page, data, length);
}
// Here the value comes before the address, while LkProgramBlock puts data and length first. Both
// are shorts, so the compiler would not notice an exchange.
VESK_EXPORT short VESK_API LkProgramByte(int s, unsigned char* sb, short value, short address, short statusFlag,
                                         short* groupSize, short keepZeros) {
  return Forward<Slot::LkProgramByte, VESK_BUS_NOT_LOADED>(s, sb, value, address, statusFlag, groupSize, keepZeros);
}
VESK_EXPORT short VESK_API LkProgramBlock(int s, unsigned char* sb, unsigned char* data, short length,
                                          short address, short* groupSize) {
  return Forward<Slot::LkProgramBlock, VESK_BUS_NOT_LOADED>(s, sb, data, length, address, groupSize);
}

}  // extern "C"
