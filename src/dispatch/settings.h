// Reading the library's settings: the values under the current user's key
// "Software\Corvane\Vantor Drivers".
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vesk {

// Room for a settings text: 255 characters and a terminating zero.
inline constexpr std::uint32_t kSettingRoom = 255;
struct SettingText {
  char text[kSettingRoom + 1];
};

// Reads a string value into `out`. True only when the read succeeded, the value is
// a string and its text is not empty; `out` is then terminated at the length read.
// On false `out` holds an empty text.
bool ReadStringSetting(platform::SettingsKey* key, const char* name, SettingText* out);

// Decimal conversion of a settings text: leading blanks skipped, an optional sign,
// digits up to the first non-digit; no number gives 0. Saturates at the limits of
// a signed 32-bit value instead of overflowing.
std::int32_t ParseDecimal(const char* text);

}  // namespace vesk
