// Settings on Windows: the current user's registry key.
#include <windows.h>

#include <cstring>
#include <string>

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

namespace {

// A REG_EXPAND_SZ value holds %NAME% references to environment variables; it is
// handed out expanded, as the registry's own users read it. A reference to a
// variable that is not set stays as it is written (the Windows rule), so a driver
// named through one is simply not found. An expansion that does not fit the
// caller's room is a failed read.
bool ExpandInPlace(std::uint8_t* data, DWORD room, DWORD* size) {
  if (data == nullptr || *size == 0) return true;
  const std::string written(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), *size));
  const DWORD needed = ExpandEnvironmentStringsA(written.c_str(), reinterpret_cast<char*>(data), room);
  if (needed == 0 || needed > room) return false;
  *size = needed;  // with the terminating zero
  return true;
}

}  // namespace

// A value that does not fit (ERROR_MORE_DATA) is a failed read: its data is not
// handed out in part.
bool ReadSettingsValue(SettingsKey* key, const char* name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* length) {
  if (key == nullptr || length == nullptr) return false;
  DWORD valueType = REG_NONE;
  DWORD size = *length;
  if (RegQueryValueExA(key->handle, name, nullptr, &valueType, data, &size) != ERROR_SUCCESS) return false;
  if (valueType == REG_EXPAND_SZ && !ExpandInPlace(data, *length, &size)) return false;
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
