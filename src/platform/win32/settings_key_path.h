// The current user's key that holds the library's settings.
#pragma once

namespace vesk::platform {

inline constexpr char kSettingsKeyPath[] = "Software\\Corvane\\Vantor Drivers";

}  // namespace vesk::platform
