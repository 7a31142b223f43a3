/*
 * Makes sure the library has driver settings to read, and answers questions about them.
 * PrepareDriverSettings runs the platform's check once; on POSIX that check may point the
 * environment variable at the default file, and on Windows it only keeps a note. The outcome is
 * held in settingsNote and defaultedFrom, which ShowSettingsNote and SettingsLocation read later.
 * Preparation has to come before the first SettingText call on POSIX, because that call keeps the
 * values of whichever file is current then.
 */
#include "driver_settings.h"

#include <filesystem>
#include <iostream>

#include "output_choices.h"
#include "platform/common/user_paths.h"
#include "process_environment.h"
#include "tool_failure.h"
#include "vesk32.h"
#ifndef _WIN32
#include "platform/posix/settings_file.h"
#endif

namespace vesk::tool {
namespace {

constexpr char kSettingsVariable[] = "VESK32_REGISTRY";

// The note on a machine without settings, kept for the commands that show it.
std::string settingsNote;

#ifndef _WIN32
namespace settings_file = vesk::platform::settings_file;

// Set when the tool pointed the library at its default settings: the user's own
// settings file, which does not exist.
std::optional<std::string> defaultedFrom;

// The settings file the library reads, from the one function that works it out.
std::string UserSettingsFile() { return vesk::platform::user_paths::SettingsPath(); }

// Installed: <prefix>/bin/vesk and <prefix>/share/vesk32/default-settings.reg; the
// build tree has the same shape (bin/ and share/vesk32/ under the build folder).
std::filesystem::path DefaultSettingsFile(const std::filesystem::path& executableFolder) {
  // Works on the path's text alone and does not look at the disk: /opt/x/bin gives
  // /opt/x/share/vesk32/default-settings.reg. The folder must come without a trailing slash, or
  // parent_path would strip only the slash.
  return (executableFolder.parent_path() / "share" / "vesk32" / "default-settings.reg").lexically_normal();
}

void UseDefaultSettings() {
  const std::optional<std::string> chosen = GetEnvironment(kSettingsVariable);
  // A variable that is set but empty counts as not set, so it does not lead to the error for a
  // named file that is missing.
  const bool named = chosen && !chosen->empty();
  const std::string path = UserSettingsFile();
  const settings_file::Verdict verdict = settings_file::Examine(path);
  if (verdict.state == settings_file::Verdict::State::Usable) return;
  if (verdict.state == settings_file::Verdict::State::Refused) {
    throw ToolFailure("the driver settings cannot be used: " + verdict.problem +
                      " (correct the file; vesk does not fall back to the simulated bus while it exists)");
  }
  // Usable and refused files are dealt with above, so the file is missing from here on. A file the
  // user named must not be replaced by the defaults unnoticed.
  if (named) {
    throw ToolFailure("the settings file " + path + " named by " + kSettingsVariable +
                      " does not exist (unset it to use the user's settings, or the simulated bus when there are none)");
  }

  const std::optional<std::filesystem::path> defaults = InstalledDefaultSettings();
  if (!defaults) {
    std::cerr << "vesk: no driver settings found (" << path
              << ") and the tool's own folder cannot be found, so the simulated bus cannot be set up\n";
    // Without defaults the run goes on after the message; only a refused file or a missing named
    // file throws.
    return;
  }
  std::error_code error;
  // The error_code overload reports a failed file check as false instead of throwing. The variable
  // is changed only once the default file is known to be a regular file.
  if (!std::filesystem::is_regular_file(*defaults, error) || !SetEnvironment(kSettingsVariable, defaults->string())) {
    std::cerr << "vesk: no driver settings found (" << path << ") and the default settings file "
              << defaults->string() << " cannot be used\n";
    return;
  }
  // path was worked out before the variable changed, so messages can still name the user's own
  // missing file rather than the default one.
  defaultedFrom = path;
  settingsNote = "no driver settings found (" + path + "), so the simulated bus is used.";
}
#else
bool SettingsKeyOpens() {
  short portNumber = 0;
  short portType = 0;
  return LkReadDefaultPort(&portNumber, &portType) != VESK_BUS_UNKNOWN_FAMILY;
}

void UseDefaultSettings() {
  if (SettingsKeyOpens()) return;
  settingsNote =
      "no driver settings found (HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers cannot be opened); to use"
      " the simulated bus, set the string value \"TYPE0\" of that key to VSIM32.DLL, for example: reg add"
      " \"HKCU\\Software\\Corvane\\Vantor Drivers\" /v TYPE0 /d VSIM32.DLL";
}
#endif

}  // namespace

#ifndef _WIN32
std::optional<std::filesystem::path> InstalledDefaultSettings() {
  const std::optional<std::filesystem::path> folder = ExecutableFolder();
  if (!folder) return std::nullopt;
  return DefaultSettingsFile(*folder);
}
#endif

void PrepareDriverSettings() {
  static bool prepared = false;
  if (prepared) return;
  // Set before the check, so a check that throws is not run a second time either.
  prepared = true;
  UseDefaultSettings();
}

void ShowSettingsNote() {
  PrepareDriverSettings();
  // With --quiet the note is kept, not cleared; once printed it is cleared, so a second call
  // prints nothing.
  if (settingsNote.empty() || QuietRequested()) return;
  std::cerr << "vesk: note: " << settingsNote << '\n';
  settingsNote.clear();
}

std::string SettingsLocation() {
#ifdef _WIN32
  return "the registry key HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers";
#else
  if (defaultedFrom) return "the settings file " + *defaultedFrom + " (there is none: vesk used its default settings)";
  return "the settings file " + UserSettingsFile();
#endif
}

std::optional<std::string> SettingText(const std::string& name) {
#ifdef _WIN32
  return RegistrySettingText(name.c_str());
#else
  // Read once per run: the tool asks for a few values of one unchanging file.
  static const std::optional<vesk::platform::registry_file::KeyValues> values = settings_file::ReadKey(UserSettingsFile());
  if (!values) return std::nullopt;
  const auto* value = values->Find(name);
  if (value == nullptr || !value->isString) return std::nullopt;
  // The stored data may hold a terminating zero. The text is cut at the first zero byte, so that
  // comparisons and messages do not carry it along.
  std::string text(value->data.begin(), value->data.end());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
#endif
}

}  // namespace vesk::tool
