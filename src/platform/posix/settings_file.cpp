// Settings access on POSIX: the key is read from the settings file once, when it is
// opened; later changes of the file are seen by the next open.
#include "platform/posix/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/user_paths.h"

namespace vesk::platform {

struct SettingsKey {
  registry_file::KeyValues values;
};

namespace settings_file {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) <= registry_file::kMaximumFileSize) {
    // Room for one byte more than the file holds: a file that grows while it is
    // read is refused rather than read in part.
    std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t used = 0;
    bool failed = false;
    while (used < content.size()) {
      const ssize_t got = ::read(fd, content.data() + used, content.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
    }
    if (!failed && used < content.size()) {
      content.resize(used);
      bytes = std::move(content);
    }
  }
  ::close(fd);
  return bytes;
}

std::optional<registry_file::KeyValues> ReadKey(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return registry_file::ParseKey(*bytes, kKeyPath);
}

}  // namespace settings_file

SettingsKey* OpenSettingsKey() {
  std::optional<registry_file::KeyValues> values = settings_file::ReadKey(user_paths::SettingsPath());
  if (!values) return nullptr;
  return new SettingsKey{std::move(*values)};
}

// As the registry does: with no room given (`data` null) the length is reported.
bool ReadSettingsValue(SettingsKey* key, const char* name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* length) {
  if (key == nullptr || length == nullptr) return false;
  const registry_file::Value* value = key->values.Find(name == nullptr ? "" : name);
  if (value == nullptr) return false;
  const std::size_t size = value->data.size();
  if (data != nullptr) {
    if (size > *length) return false;
    if (size != 0) std::memcpy(data, value->data.data(), size);
  }
  *length = static_cast<std::uint32_t>(size);
  if (type != nullptr) *type = value->isString ? ValueType::String : ValueType::Other;
  return true;
}

void CloseSettingsKey(SettingsKey* key) { delete key; }

}  // namespace vesk::platform
