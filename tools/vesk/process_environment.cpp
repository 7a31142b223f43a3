#include "process_environment.h"

#include <cstdlib>
#include <system_error>

namespace vesk::tool {

std::optional<std::string> GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  return _putenv_s(name, value.c_str()) == 0;
#else
  return setenv(name, value.c_str(), 1) == 0;
#endif
}

std::optional<std::filesystem::path> ExecutableFolder() {
#ifdef _WIN32
  // Only the POSIX build looks for files beside the executable.
  return std::nullopt;
#else
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return std::nullopt;
  return executable.parent_path();
#endif
}

}  // namespace vesk::tool
