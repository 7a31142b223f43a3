// The entries of a port driver that the library has loaded: the tool finds the
// same module (it does not load a second copy) and looks entries up by name, as
// the simulator's control entries are meant to be reached.
#pragma once

#include <string>

namespace vesk::tool {

class LoadedDriver {
 public:
  // The module already loaded under `fileName` (a path, or a plain name that the
  // loaded module answers to); throws ToolFailure when no such module is loaded.
  explicit LoadedDriver(const std::string& fileName);
  ~LoadedDriver();
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;

  // The entry's address, or null when the module has no such entry.
  void* Entry(const char* name) const;

 private:
  void* module_ = nullptr;
};

}  // namespace vesk::tool
