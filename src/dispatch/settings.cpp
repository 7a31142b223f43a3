/*
 * Reads one text setting into a fixed buffer and turns such a text into a bounded number. Every
 * failure, including a value of another type, leaves an empty text, which ParseDecimal reads as 0.
 */
#include "dispatch/settings.h"

#include <climits>

namespace vesk {

bool ReadStringSetting(platform::SettingsKey* key, const char* name, SettingText* out) {
  out->text[0] = '\0';
  if (key == nullptr) return false;
  platform::ValueType type = platform::ValueType::Other;
  std::uint32_t length = kSettingRoom;
  // The room excludes the last byte, so a value of 255 characters stored without a
  // terminator still ends in a zero here.
  if (!platform::ReadSettingsValue(key, name, &type, reinterpret_cast<std::uint8_t*>(out->text), &length)) {
    out->text[0] = '\0';
    return false;
  }
  if (length > kSettingRoom) length = kSettingRoom;
  out->text[length] = '\0';
  if (type != platform::ValueType::String || out->text[0] == '\0') {
    out->text[0] = '\0';
    return false;
  }
  return true;
}

std::int32_t ParseDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping after each digit keeps the 64-bit value from overflowing on long input. The limit
    // is 2147483648, one above INT32_MAX, so that "-2147483648" converts exactly while
    // "2147483648" becomes 2147483647.
    if (value > static_cast<std::int64_t>(INT32_MAX) + 1) value = static_cast<std::int64_t>(INT32_MAX) + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

}  // namespace vesk
