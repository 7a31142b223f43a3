#include "dispatch/driver_loader.h"

#include <cstdio>
#include <iterator>
#include <cstring>

#include "dispatch/debug_log.h"
#include "dispatch/driver_table.h"
#include "dispatch/settings.h"
#include "platform/platform.h"

namespace vesk {
namespace {

// Process-wide, indexed by port type. Written only while a type is loaded; after
// that only read, without a lock (callers start the first session on a type from
// one thread at a time).
short g_loaded[kPortTypeCount];
platform::LibraryHandle g_modules[kPortTypeCount];
DriverTable g_tables[kPortTypeCount];
// The library's own routines for the Generic slots, handed over at attach by the
// composition root; null slots (or no table) leave a missing entry empty.
const DriverTable* g_genericRoutines = nullptr;

// Built-in driver file names; types without one load only through "TYPEn".
constexpr const char* kBuiltInNames[kPortTypeCount] = {
    "", "PRTA32.DLL", "PRTB32.DLL", "PRTC32.DLL", "PRTD32.DLL", "PRTE32.DLL", "PRTF32.DLL", "",
    "", "",           "",           "",           "",           "",           "",           ""};

struct Lookup {
  const char* name;
  Slot slot;
};

// Required entries in the order they are looked up (and logged).
constexpr Lookup kRequired[] = {
    {"LkSetup", Slot::LkSetup},
    {"LkTouchByte", Slot::LkTouchByte},
    {"LkTouchReset", Slot::LkTouchReset},
    {"LkTouchBit", Slot::LkTouchBit},
    {"LkClose", Slot::LkClose},
    {"LkExtendedStartSession", Slot::LkExtendedStartSession},
    {"LkEndSession", Slot::LkEndSession},
    {"LkValidSession", Slot::LkValidSession},
    {"LkGetVersion", Slot::LkGetVersion},
    {"LkPortSetup", Slot::LkPortSetup},
    {"LkGetAdapterSpec", Slot::LkGetAdapterSpec},
};

constexpr Lookup kOptional[] = {
    {"LkProgramPulse", Slot::LkProgramPulse},
    {"LkDisconnect", Slot::LkDisconnect},
    {"LkVantorCom", Slot::LkVantorCom},
    {"LkVantorLevel", Slot::LkVantorLevel},
    {"LkLine", Slot::LkLine},
    {"LkBlockStream", Slot::LkBlockStream},
    {"LkTransfer", Slot::LkTransfer},
    {"LkGetTransfer", Slot::LkGetTransfer},
    {"LkSendTransfer", Slot::LkSendTransfer},
    {"LkSendSleep", Slot::LkSendSleep},
    {"LkLookForSleep", Slot::LkLookForSleep},
    {"LkGetAck", Slot::LkGetAck},
    {"LkSendAck", Slot::LkSendAck},
    {"LkReadPacket", Slot::LkReadPacket},
    {"LkWritePacket", Slot::LkWritePacket},
    {"LkBlockIO", Slot::LkBlockIO},
    {"LkExtendedReadPage", Slot::LkExtendedReadPage},
    {"LkProgramByte", Slot::LkProgramByte},
    {"LkProgramBlock", Slot::LkProgramBlock},
    {"LkStrongAccess", Slot::LkStrongAccess},
    {"LkStrongAlarmAccess", Slot::LkStrongAlarmAccess},
    {"LkAutoOverDrive", Slot::LkAutoOverDrive},
    {"LkAccess", Slot::LkAccess},
    {"LkOverAccess", Slot::LkOverAccess},
    {"LkFirst", Slot::LkFirst},
    {"LkNext", Slot::LkNext},
    {"LkSearch", Slot::LkSearch},
    {"LkRom", Slot::LkRom},
    {"LkFirstAlarm", Slot::LkFirstAlarm},
    {"LkNextAlarm", Slot::LkNextAlarm},
    {"LkFamilySearchSetup", Slot::LkFamilySearchSetup},
    {"LkSkipFamily", Slot::LkSkipFamily},
};
static_assert(std::size(kRequired) + std::size(kOptional) == kSlotCount);

constexpr bool IsGenericSlot(Slot slot) {
  switch (slot) {
#define VESK_SLOT_RULE(n, name, rule, type) \
  case Slot::name:                          \
    return SlotRule::rule == SlotRule::Generic;
    VESK_DRIVER_SLOTS(VESK_SLOT_RULE)
#undef VESK_SLOT_RULE
  }
  return false;
}

// The driver file name of type t: the "TYPEn" setting when it is a non-empty
// string, else the built-in name (which may be empty).
void DriverFileName(int portType, SettingText* name) {
  name->text[0] = '\0';
  if (platform::SettingsKey* key = platform::OpenSettingsKey()) {
    char valueName[8];
    std::snprintf(valueName, sizeof valueName, "TYPE%d", portType);
    ReadStringSetting(key, valueName, name);
    platform::CloseSettingsKey(key);
  }
  if (name->text[0] == '\0') std::strcpy(name->text, kBuiltInNames[portType]);
}

// A module whose session start is this library's own export is the library
// itself (a setting that names it): its forwarders would call themselves.
bool IsThisLibrary(const DriverTable& table) {
  return table.slots[static_cast<int>(Slot::LkExtendedStartSession)] ==
             reinterpret_cast<void*>(&LkExtendedStartSession) ||
         table.slots[static_cast<int>(Slot::LkTouchReset)] == reinterpret_cast<void*>(&LkTouchReset);
}

}  // namespace

bool TypeLoaded(int portType) { return g_loaded[portType & 0x0F] == 1; }

void* SlotEntry(int portType, Slot slot) {
  const int t = portType & 0x0F;
  return g_loaded[t] == 1 ? g_tables[t].slots[static_cast<int>(slot)] : nullptr;
}

short LoadDriver(int portType) {
  const int t = portType & 0x0F;
  short status = 1;
  SettingText name;
  DriverFileName(t, &name);
  // An empty name would make some loaders hand back the main program.
  if (name.text[0] == '\0') return 0;
  platform::LibraryHandle module = platform::LoadLibraryByName(name.text);
  if (module == nullptr) return 0;

  DriverTable table{};
  for (const Lookup& entry : kRequired) {
    void* address = platform::LookupEntry(module, entry.name);
    table.slots[static_cast<int>(entry.slot)] = address;
    if (address == nullptr) status = 0;
    if (DebugLevel() > 3) {
      // The session-start line carries no blank before the number.
      const char* gap = entry.slot == Slot::LkExtendedStartSession ? "" : " ";
      DebugPrint("__VESK32_%04X_LoadDriver>> status after %s%s%d \n", t, entry.name, gap, status);
    }
  }
  if (status == 1 && IsThisLibrary(table)) status = 0;
  if (status == 1) {
    for (const Lookup& entry : kOptional) {
      void* address = platform::LookupEntry(module, entry.name);
      if (address == nullptr && IsGenericSlot(entry.slot) && g_genericRoutines != nullptr) {
        address = g_genericRoutines->slots[static_cast<int>(entry.slot)];
      }
      table.slots[static_cast<int>(entry.slot)] = address;
    }
    g_tables[t] = table;
    g_modules[t] = module;
    g_loaded[t] = 1;
    return 1;
  }
  DebugPrint("__VESK32_%04X_LoadDriver>> Failed to get entry points for all required functions \n", t);
  platform::ReleaseLibrary(module);
  g_loaded[t] = 0;
  return 0;
}

bool EnsureLoaded(int portType) {
  const int t = portType & 0x0F;
  if (g_loaded[t] != 1) LoadDriver(t);
  return g_loaded[t] == 1;
}

void ResetLoadedFlags() {
  for (int t = 0; t < kPortTypeCount; ++t) g_loaded[t] = 0;
}

void InstallGenericRoutines(const DriverTable* routines) { g_genericRoutines = routines; }

void ReleaseLoadedDrivers() {
  // Each type's state is cleared where its module is released: a handle left behind
  // would be released a second time by the next detach (a host that detaches twice,
  // or detaches and attaches again), and dlclose or FreeLibrary of a stale handle
  // may unload whatever module now sits there.
  for (int t = 0; t < kPortTypeCount; ++t) {
    if (g_loaded[t] == 1 && g_modules[t] != nullptr) platform::ReleaseLibrary(g_modules[t]);
    g_loaded[t] = 0;
    g_modules[t] = nullptr;
    g_tables[t] = DriverTable{};
  }
}

}  // namespace vesk
