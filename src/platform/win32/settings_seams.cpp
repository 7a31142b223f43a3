// Test seams for the settings on Windows: the current user's key in the registry of
// the running prefix.
#include <windows.h>

#include <cstring>

#include "platform/test_seams.h"
#include "platform/win32/settings_key_path.h"

namespace vesk::platform::testing {
namespace {

bool SetValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool WriteStringSetting(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return false;
  return SetValue(name, REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
}

bool WriteDwordSetting(const char* name, std::uint32_t value) {
  if (name == nullptr) return false;
  const DWORD data = value;
  return SetValue(name, REG_DWORD, &data, sizeof data);
}

// A value or key that is not there counts as deleted.
bool DeleteSetting(const char* name) {
  if (name == nullptr) return false;
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LSTATUS status = RegDeleteValueA(key, name);
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool RemoveSettingsKey() {
  const LSTATUS status = RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKeyPath);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace vesk::platform::testing
