// Test seams for the settings on POSIX: they rewrite the settings file named by
// $VESK32_REGISTRY (never the user's own file), as UTF-8 with a version 5.00 header,
// keeping the key's other values. Other sections of the file are not kept. The file
// is replaced whole (files::ReplaceWholeFile), so a reader never sees half of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/file_access.h"
#include "platform/posix/registry_file.h"
#include "platform/posix/settings_file.h"
#include "platform/test_seams.h"

namespace vesk::platform::testing {
namespace {

namespace files = vesk::platform::files;

std::string SeamFilePath() {
  const char* path = std::getenv("VESK32_REGISTRY");
  return path != nullptr ? path : "";
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string Render(const registry_file::KeyValues& values) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[" +
                     registry_file::SectionName(settings_file::kKeyPath) + "]\n";
  for (const registry_file::Value& value : values.All()) {
    text += value.name.empty() ? std::string("@") : Quoted(value.name);
    text += '=';
    if (value.isString) {
      const std::string data(value.data.begin(), value.data.end());
      text += Quoted(data.c_str());  // up to the terminating zero
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      text += "hex:";
      for (std::size_t i = 0; i < value.data.size(); ++i) {
        if (i != 0) text += ',';
        text += kDigits[value.data[i] >> 4];
        text += kDigits[value.data[i] & 0xF];
      }
    }
    text += '\n';
  }
  return text;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash != 0) mkdir(path.substr(0, slash).c_str(), 0700);
  std::string problem;
  return files::ReplaceWholeFile(path, text, &problem);
}

bool Update(const registry_file::Value& value) {
  const std::string path = SeamFilePath();
  if (path.empty()) return false;
  registry_file::KeyValues values = settings_file::ReadKey(path).value_or(registry_file::KeyValues());
  values.Set(value);
  return WriteWhole(path, Render(values));
}

}  // namespace

bool WriteStringSetting(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return false;
  registry_file::Value entry{name, true, {}};
  entry.data.assign(value, value + std::strlen(value) + 1);
  return Update(entry);
}

bool WriteDwordSetting(const char* name, std::uint32_t value) {
  if (name == nullptr) return false;
  return Update(registry_file::Value{name, false,
                                     {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}});
}

bool DeleteSetting(const char* name) {
  const std::string path = SeamFilePath();
  if (path.empty() || name == nullptr) return false;
  std::optional<registry_file::KeyValues> values = settings_file::ReadKey(path);
  if (!values) return true;  // no key, so no such value
  values->Remove(name);
  return WriteWhole(path, Render(*values));
}

bool RemoveSettingsKey() {
  const std::string path = SeamFilePath();
  if (path.empty()) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace vesk::platform::testing
