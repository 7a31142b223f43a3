#include "loaded_driver.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tool_failure.h"

namespace vesk::tool {

#ifdef _WIN32
LoadedDriver::LoadedDriver(const std::string& fileName) {
  // A loaded module answers to its file name, whatever folder it came from.
  const std::size_t slash = fileName.find_last_of("\\/");
  const std::string baseName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  module_ = reinterpret_cast<void*>(GetModuleHandleA(baseName.c_str()));
  if (module_ == nullptr) throw ToolFailure("the port driver " + fileName + " is not loaded");
}

LoadedDriver::~LoadedDriver() = default;  // GetModuleHandle takes no reference

void* LoadedDriver::Entry(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}
#else
LoadedDriver::LoadedDriver(const std::string& fileName) {
  // RTLD_NOLOAD: only a module that is loaded already; a plain name matches the
  // loaded module's SONAME.
  module_ = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (module_ == nullptr) throw ToolFailure("the port driver " + fileName + " is not loaded");
}

LoadedDriver::~LoadedDriver() {
  if (module_ != nullptr) dlclose(module_);
}

void* LoadedDriver::Entry(const char* name) const { return dlsym(module_, name); }
#endif

}  // namespace vesk::tool
