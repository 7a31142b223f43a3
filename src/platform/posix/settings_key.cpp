// Settings access on POSIX: the key is read from the settings file once, when it is
// opened; later changes of the file are seen by the next open.
#include <cstring>

#include "platform/common/user_paths.h"
#include "platform/platform.h"
#include "platform/posix/settings_file.h"

namespace vesk::platform {

struct SettingsKey {
  registry_file::KeyValues values;
};

// Called from the library's exports: out of memory while reading is a key that
// cannot be opened, never an exception through a C entry.
SettingsKey* OpenSettingsKey() {
  try {
    std::optional<registry_file::KeyValues> values = settings_file::ReadKey(user_paths::SettingsPath());
    if (!values) return nullptr;
    return new SettingsKey{std::move(*values)};
  } catch (...) {
    return nullptr;
  }
}

// As the registry does: with no room given (`data` null) the length is reported.
bool ReadSettingsValue(SettingsKey* key, const char* name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* length) {
  if (key == nullptr || length == nullptr) return false;
  const registry_file::Value* value = key->values.Find(name == nullptr ? "" : name);
  if (value == nullptr) return false;
  const std::size_t size = value->data.size();
  if (data != nullptr) {
    if (size > *length) return false;
    if (size != 0) std::memcpy(data, value->data.data(), size);
  }
  *length = static_cast<std::uint32_t>(size);
  if (type != nullptr) *type = value->isString ? ValueType::String : ValueType::Other;
  return true;
}

void CloseSettingsKey(SettingsKey* key) { delete key; }

}  // namespace vesk::platform
