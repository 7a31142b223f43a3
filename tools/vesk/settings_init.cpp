/*
 * Creates the user's settings file as a byte-for-byte copy of the installed defaults; on Windows
 * it only throws the instructions for importing them. The defaults are read before the target's
 * folder is made, so unreadable defaults leave nothing behind. The target itself is created last.
 */
#include "settings_init.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "driver_settings.h"
#include "tool_failure.h"
#ifndef _WIN32
#include "platform/common/file_access.h"
#include "platform/common/user_paths.h"
#endif

namespace vesk::tool {

#ifdef _WIN32
void InitUserSettings() {
  throw ToolFailure(
      "on Windows the settings live in the registry: import the package's settings with"
      " reg import vesk32-settings.reg (the file is in the zip, beside README.md)");
}
#else
namespace {

// Larger than any settings file the package installs.
constexpr std::size_t kLargestDefaults = 64 * 1024;

// Creates `path` with `bytes`, failing when anything is there already (the "x"
// mode opens with O_EXCL, which also refuses a symbolic link, dangling or not).
void CreateNewFile(const std::string& path, const std::string& bytes) {
  // Creation and the test for an existing file are one step, so a file that appears just
  // beforehand is not overwritten.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    std::error_code error;
    // The open has already failed; this look only selects the message. It examines a link itself,
    // so a dangling one counts as existing.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
      throw ToolFailure(path + " exists already: vesk config --init does not overwrite settings"
                               " (remove the file first to start from the default settings)");
    }
    throw ToolFailure("cannot create the settings file " + path);
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after a
  // complete fwrite. Closing stands first in the condition so that it happens even after a short
  // write.
  if (std::fclose(file) != 0 || !written) {
    // A partial file left here would make the next run refuse with "exists already".
    std::remove(path.c_str());
    throw ToolFailure("cannot write the settings file " + path + " (it was removed again)");
  }
}

}  // namespace

void InitUserSettings() {
  const std::optional<std::filesystem::path> defaults = InstalledDefaultSettings();
  if (!defaults) throw ToolFailure("the tool's own folder cannot be found, so neither can its default settings");
  const platform::files::ReadOutcome read = platform::files::ReadRegularFile(defaults->string(), kLargestDefaults);
  if (read.status != platform::files::ReadStatus::Read) {
    throw ToolFailure("the default settings " + defaults->string() + " cannot be read: " + read.problem);
  }
  const std::string target = platform::user_paths::SettingsPath();
  if (target.empty()) throw ToolFailure("there is no place for the user's settings (neither HOME nor VESK32_REGISTRY is set)");
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  std::error_code error;
  // A bare file name has no parent folder to make, and a folder that is already there is not an
  // error.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) throw ToolFailure("cannot make the folder " + folder.string() + " of the settings file: " + error.message());
  CreateNewFile(target, read.bytes);
  std::cout << "wrote the default settings to " << target << " (from " << defaults->string()
            << "): port type 0 is the simulated bus; name other drivers as \"TYPE<n>\" values there\n";
}
#endif

}  // namespace vesk::tool
