// Seams for the library's own tests; never exported from the shipped library.
// They let a test set the tick source and choose the settings that the library
// sees, then run attach and detach in-process.
#pragma once

#include <cstdint>

namespace vesk::platform::testing {

// While set, TickCount() returns `value` instead of the system's tick counter.
void SetTickOverride(std::uint32_t value);
void ClearTickOverride();

// Settings of the current user's key, written where the platform keeps them
// (Windows: the registry of the running prefix; POSIX: the settings file named
// by $VESK32_REGISTRY). Each returns false when it could not write.
bool WriteStringSetting(const char* name, const char* value);
bool WriteDwordSetting(const char* name, std::uint32_t value);
bool DeleteSetting(const char* name);
// Removes the whole key, so that it cannot be opened.
bool RemoveSettingsKey();

}  // namespace vesk::platform::testing
