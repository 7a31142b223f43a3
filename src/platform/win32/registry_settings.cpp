// Settings on Windows: the current user's registry key.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/settings_key_path.h"

namespace vesk::platform {

struct SettingsKey {
  HKEY handle;
};

SettingsKey* OpenSettingsKey() {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &handle) != ERROR_SUCCESS) return nullptr;
  return new SettingsKey{handle};
}

// A value that does not fit (ERROR_MORE_DATA) is a failed read: its data is not
// handed out in part.
bool ReadSettingsValue(SettingsKey* key, const char* name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* length) {
  if (key == nullptr || length == nullptr) return false;
  DWORD valueType = REG_NONE;
  DWORD size = *length;
  if (RegQueryValueExA(key->handle, name, nullptr, &valueType, data, &size) != ERROR_SUCCESS) return false;
  *length = size;
  if (type != nullptr) *type = (valueType == REG_SZ || valueType == REG_EXPAND_SZ) ? ValueType::String : ValueType::Other;
  return true;
}

void CloseSettingsKey(SettingsKey* key) {
  if (key == nullptr) return;
  RegCloseKey(key->handle);
  delete key;
}

}  // namespace vesk::platform
