#include "driver_settings.h"

#include <filesystem>
#include <iostream>

#include "process_environment.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr char kSettingsVariable[] = "VESK32_REGISTRY";

bool SettingsKeyOpens() {
  short portNumber = 0;
  short portType = 0;
  return LkReadDefaultPort(&portNumber, &portType) != VESK_BUS_UNKNOWN_FAMILY;
}

#ifndef _WIN32
// Set when the tool pointed the library at its default settings.
bool usingDefaultSettings = false;

// The user's own settings file when VESK32_REGISTRY does not name one.
std::filesystem::path UserSettingsFile() {
  if (auto config = GetEnvironment("XDG_CONFIG_HOME"); config && !config->empty()) {
    return std::filesystem::path(*config) / "corvane" / "user.reg";
  }
  return std::filesystem::path(GetEnvironment("HOME").value_or("~")) / ".config" / "corvane" / "user.reg";
}

// Installed: <prefix>/bin/vesk and <prefix>/share/vesk32/default-settings.reg; the
// build tree has the same shape (bin/ and share/vesk32/ under the build folder).
std::filesystem::path DefaultSettingsFile(const std::filesystem::path& executableFolder) {
  return (executableFolder.parent_path() / "share" / "vesk32" / "default-settings.reg").lexically_normal();
}

void UseDefaultSettings() {
  const std::optional<std::string> chosen = GetEnvironment(kSettingsVariable);
  if (chosen && !chosen->empty()) return;  // the user named a settings file: respect it, even a missing one
  if (SettingsKeyOpens()) return;

  const std::optional<std::filesystem::path> folder = ExecutableFolder();
  if (!folder) {
    std::cerr << "vesk: no driver settings found (" << UserSettingsFile().string()
              << ") and the tool's own folder cannot be found, so the simulated bus cannot be set up\n";
    return;
  }
  const std::filesystem::path defaults = DefaultSettingsFile(*folder);
  std::error_code error;
  if (!std::filesystem::is_regular_file(defaults, error) || !SetEnvironment(kSettingsVariable, defaults.string())) {
    std::cerr << "vesk: no driver settings found (" << UserSettingsFile().string()
              << ") and the default settings file " << defaults.string() << " cannot be used\n";
    return;
  }
  usingDefaultSettings = true;
  std::cerr << "vesk: note: no driver settings found (" << UserSettingsFile().string()
            << "), so the simulated bus is used; to use real port drivers, name them as \"TYPE<n>\" values in"
               " that file or in a file named by VESK32_REGISTRY\n";
}
#else
void UseDefaultSettings() {
  if (SettingsKeyOpens()) return;
  std::cerr << "vesk: note: no driver settings found (HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers"
               " cannot be opened); to use the simulated bus, set the string value \"TYPE0\" of that key to"
               " VSIM32.DLL, for example: reg add \"HKCU\\Software\\Corvane\\Vantor Drivers\" /v TYPE0 /d"
               " VSIM32.DLL\n";
}
#endif

}  // namespace

void PrepareDriverSettings() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  UseDefaultSettings();
}

std::string SettingsLocation() {
#ifdef _WIN32
  return "the registry key HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers";
#else
  if (usingDefaultSettings) {
    return "the settings file " + UserSettingsFile().string() + " (there is none: vesk used its default settings)";
  }
  const std::optional<std::string> chosen = GetEnvironment(kSettingsVariable);
  if (chosen && !chosen->empty()) return "the settings file " + *chosen;
  return "the settings file " + UserSettingsFile().string();
#endif
}

}  // namespace vesk::tool
