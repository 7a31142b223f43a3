#include "process_environment.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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

void* LoadedLibraryEntry(const std::string& library, const char* entry) {
  if (library.empty()) return nullptr;
#ifdef _WIN32
  // By the name it was loaded under, else by its file name alone (a path in another
  // spelling, such as a Unix path under Wine, names the same module).
  HMODULE module = GetModuleHandleA(library.c_str());
  if (module == nullptr) {
    const std::size_t slash = library.find_last_of("/\\");
    if (slash != std::string::npos) module = GetModuleHandleA(library.substr(slash + 1).c_str());
  }
  return module == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(module, entry));
#else
  // RTLD_NOLOAD: only a library that is loaded already (matched by path or SONAME).
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* found = dlsym(handle, entry);
  dlclose(handle);  // drops the reference taken above; the library stays loaded
  return found;
#endif
}

std::optional<std::string> RegistrySettingText(const char* name) {
#ifdef _WIN32
  char text[1024];
  DWORD size = sizeof text;
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Corvane\\Vantor Drivers", name, RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(text);
#else
  (void)name;
  return std::nullopt;
#endif
}

}  // namespace vesk::tool
