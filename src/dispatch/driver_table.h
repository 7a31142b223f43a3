// The per-port-type DriverTable: 43 entry-point slots filled by the loader.
//
// This table is the documentation of the port driver interface. Each row gives the
// slot number, the entry's exported name, what happens when a driver lacks it, and
// the entry's C type. Every entry is __stdcall on 32-bit Windows, takes 32-bit words
// (16-bit values sign-extended) and returns a signed 16-bit result unless noted.
//
//   Required  a driver lacking the entry is not used at all;
//   Generic   the library installs its own routine (bus/, handed to the loader at
//             attach) when the driver lacks it;
//   Empty     the slot stays null; its forwarder answers "not loaded".
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

enum class SlotRule { Required, Generic, Empty };

// X(slot, entry name, rule, function type)
#define VESK_DRIVER_SLOTS(X)                                                                          \
  /* Passed to the application. */                                                                   \
  X(0, LkSetup, Required, short(VESK_API*)(int))                                                    \
  /* Sends a byte, returns the byte seen on the line (the device's byte when 0xFF is sent). */      \
  X(1, LkTouchByte, Required, short(VESK_API*)(int, short))                                         \
  /* 1 or 2: a device answered; 3: reset again; 4: port fault; other >= 0: no device. */            \
  X(2, LkTouchReset, Required, short(VESK_API*)(int))                                               \
  /* One bit slot; the bit seen on the line in the low 8 bits. */                                   \
  X(3, LkTouchBit, Required, short(VESK_API*)(int, short))                                          \
  X(4, LkClose, Required, short(VESK_API*)(int))                                                    \
  /* One EPROM programming pulse; negative: error. */                                               \
  X(5, LkProgramPulse, Empty, short(VESK_API*)(int))                                                \
  /* 1 = port ready. */                                                                             \
  X(6, LkPortSetup, Required, short(VESK_API*)(int))                                                \
  X(7, LkLine, Empty, short(VESK_API*)(int, int))                                                   \
  /* (1,0) reads the speed: 0 normal, above 0 overdrive; (0,0) normal; (0,1) overdrive. */          \
  X(8, LkVantorCom, Empty, short(VESK_API*)(int, short, short))                                     \
  /* (0,1,0) holds line level 1 while a device copies; (0,0,0) back to level 0. */                  \
  X(9, LkVantorLevel, Empty, short(VESK_API*)(int, short, short, short))                            \
  X(10, LkDisconnect, Empty, void*)                                                                 \
  /* Session handle: port type in bits 4..7, port number in bits 0..3 (32-bit result). */           \
  X(11, LkExtendedStartSession, Required, int(VESK_API*)(short, short, int*))                       \
  X(12, LkEndSession, Required, short(VESK_API*)(int))                                              \
  /* 1 = valid. */                                                                                  \
  X(13, LkValidSession, Required, short(VESK_API*)(int))                                            \
  X(14, LkGetVersion, Required, short(VESK_API*)(char*))                                            \
  X(15, LkFirst, Generic, short(VESK_API*)(int, unsigned char*))                                    \
  X(16, LkNext, Generic, short(VESK_API*)(int, unsigned char*))                                     \
  X(17, LkSearch, Generic, short(VESK_API*)(int, unsigned char*, short, short, short))              \
  X(18, LkAccess, Generic, short(VESK_API*)(int, unsigned char*))                                   \
  X(19, LkOverAccess, Generic, short(VESK_API*)(int, unsigned char*))                               \
  X(20, LkStrongAccess, Generic, short(VESK_API*)(int, unsigned char*))                             \
  X(21, LkStrongAlarmAccess, Generic, short(VESK_API*)(int, unsigned char*))                        \
  X(22, LkRom, Generic, short(VESK_API*)(int, unsigned char*, short*))                              \
  X(23, LkFirstAlarm, Generic, short(VESK_API*)(int, unsigned char*))                               \
  X(24, LkNextAlarm, Generic, short(VESK_API*)(int, unsigned char*))                                \
  X(25, LkFamilySearchSetup, Generic, short(VESK_API*)(int, unsigned char*, short))                 \
  X(26, LkSkipFamily, Generic, short(VESK_API*)(int, unsigned char*))                               \
  X(27, LkAutoOverDrive, Generic, short(VESK_API*)(int, unsigned char*, short))                     \
  X(28, LkReadPacket, Generic, short(VESK_API*)(int, unsigned char*, short, unsigned char*, short)) \
  X(29, LkWritePacket, Generic, short(VESK_API*)(int, unsigned char*, short, unsigned char*, short))\
  X(30, LkBlockIO, Generic, short(VESK_API*)(int, unsigned char*, short))                           \
  X(31, LkExtendedReadPage, Generic,                                                                \
    short(VESK_API*)(int, unsigned char*, short, unsigned char*, short))                            \
  X(32, LkProgramByte, Generic,                                                                     \
    short(VESK_API*)(int, unsigned char*, short, short, short, short*, short))                      \
  X(33, LkProgramBlock, Generic,                                                                    \
    short(VESK_API*)(int, unsigned char*, unsigned char*, short, short, short*))                    \
  /* 34..40: looked up and kept, never called. */                                                   \
  X(34, LkTransfer, Empty, void*)                                                                   \
  X(35, LkGetTransfer, Empty, void*)                                                                \
  X(36, LkSendTransfer, Empty, void*)                                                               \
  X(37, LkSendSleep, Empty, void*)                                                                  \
  X(38, LkLookForSleep, Empty, void*)                                                               \
  X(39, LkGetAck, Empty, void*)                                                                     \
  X(40, LkSendAck, Empty, void*)                                                                    \
  X(41, LkBlockStream, Generic, short(VESK_API*)(int, unsigned char*, short))                       \
  X(42, LkGetAdapterSpec, Required, short(VESK_API*)(int, char*))

enum class Slot : int {
#define VESK_SLOT_ENUM(n, name, rule, type) name = n,
  VESK_DRIVER_SLOTS(VESK_SLOT_ENUM)
#undef VESK_SLOT_ENUM
};
inline constexpr int kSlotCount = 43;

// The C type of each slot's entry: SlotFunction<Slot::LkTouchReset> etc.
template <Slot S>
struct SlotTraits;
#define VESK_SLOT_TRAITS(n, name, rule, type) \
  template <>                                 \
  struct SlotTraits<Slot::name> {             \
    using Function = type;                    \
  };
VESK_DRIVER_SLOTS(VESK_SLOT_TRAITS)
#undef VESK_SLOT_TRAITS
template <Slot S>
using SlotFunction = typename SlotTraits<S>::Function;

struct DriverTable {
  void* slots[kSlotCount];
};

inline constexpr int kPortTypeCount = 16;

// Port type of a session handle: bits 4..7.
inline int PortTypeOf(std::int32_t session) { return (session & 0xF0) >> 4; }
inline int PortNumberOf(std::int32_t session) { return session & 0x0F; }

// True when the type's driver is loaded and its table valid.
bool TypeLoaded(int portType);
// The slot's entry for a loaded type, or null (type not loaded or slot empty).
void* SlotEntry(int portType, Slot slot);
template <Slot S>
SlotFunction<S> Entry(int portType) {
  return reinterpret_cast<SlotFunction<S>>(SlotEntry(portType, S));
}

}  // namespace vesk
