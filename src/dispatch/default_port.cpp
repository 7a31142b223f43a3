// LkReadDefaultPort: the port that applications are told to use.
#include "dispatch/settings.h"
#include "dispatch/vesk32.h"

namespace {

// Leaves *out alone when the setting cannot be read, so the caller's 0 stands. Only the low 16
// bits are kept: 65537 gives 1.
void ReadPortValue(vesk::platform::SettingsKey* key, const char* name, short* out) {
  vesk::SettingText value;
  if (vesk::ReadStringSetting(key, name, &value)) {
    *out = static_cast<short>(vesk::ParseDecimal(value.text) & 0xFFFF);
  }
}

}  // namespace

extern "C" VESK_EXPORT short VESK_API LkReadDefaultPort(short* portNumber, short* portType) {
  short number = 0;
  short type = 0;
  vesk::platform::SettingsKey* key = vesk::platform::OpenSettingsKey();
  if (key != nullptr) {
    ReadPortValue(key, "DefaultPortNum", &number);
    ReadPortValue(key, "DefaultPortType", &type);
    vesk::platform::CloseSettingsKey(key);
  }
  // Both pointers are optional. Without a settings key they still receive 0, and only the result
  // -2 tells the difference.
  if (portNumber != nullptr) *portNumber = number;
  if (portType != nullptr) *portType = type;
  return key != nullptr ? 1 : -2;
}
