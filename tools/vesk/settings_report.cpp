/*
 * Collects the driver settings into one report, reading each value through ReadString. A value
 * that is absent or not a string stays unset.
 */
#include "settings_report.h"

#include <array>
#include <cstdint>

#include "platform/platform.h"
#ifndef _WIN32
#include "platform/common/user_paths.h"
#endif

namespace vesk::tool {
namespace {

// Longer strings are not settings the library would use either.
constexpr std::uint32_t kValueRoom = 1024;

std::optional<std::string> ReadString(platform::SettingsKey* key, const std::string& name) {
  std::array<std::uint8_t, kValueRoom> data{};
  // Goes in as the buffer's room and comes back as the value's length, which may include
  // terminating nulls: "on" stored with one has length 3 and is trimmed to 2.
  std::uint32_t length = kValueRoom;
  platform::ValueType type = platform::ValueType::Other;
  if (!platform::ReadSettingsValue(key, name.c_str(), &type, data.data(), &length)) return std::nullopt;
  if (type != platform::ValueType::String) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(data.data()), length);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

SettingsReport ReadSettingsReport() {
  SettingsReport report;
#ifdef _WIN32
  report.location = "the registry key HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers";
#else
  report.location = platform::user_paths::SettingsPath();
  report.isFile = true;
#endif
  report.defaultLogPath = platform::DefaultLogPath();
  platform::SettingsKey* key = platform::OpenSettingsKey();
  // The location and default log path are already filled in, so a report whose settings do not
  // open still says where they were sought.
  if (key == nullptr) return report;
  report.opens = true;
  for (int type = 0; type <= kHighestPortType; ++type) {
    report.driverName[type] = ReadString(key, "TYPE" + std::to_string(type));
  }
  report.debugLevel = ReadString(key, "DebugLevel");
  report.debugFile = ReadString(key, "DebugFile");
  platform::CloseSettingsKey(key);
  return report;
}

}  // namespace vesk::tool
