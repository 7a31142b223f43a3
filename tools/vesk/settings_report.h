// What the driver settings say, read the way the library reads them (the platform
// layer's settings reader is built into the tool): for vesk config.
#pragma once

#include <optional>
#include <string>

namespace vesk::tool {

// The highest port type the library loads a driver for.
constexpr int kHighestPortType = 15;

struct SettingsReport {
  std::string location;  // the settings file (POSIX) or the registry key (Windows)
  bool isFile = false;   // the location is a file (POSIX)
  bool opens = false;    // the key can be opened: a readable, well-formed file or a registry key
  std::optional<std::string> driverName[kHighestPortType + 1];  // the TYPEn string values
  std::optional<std::string> debugLevel;                        // DebugLevel
  std::optional<std::string> debugFile;                         // DebugFile
  std::string defaultLogPath;                                   // the log when DebugFile is not set
};

// Reads the settings now (after PrepareDriverSettings, so that the default settings
// of a fresh machine are what is reported).
SettingsReport ReadSettingsReport();

}  // namespace vesk::tool
