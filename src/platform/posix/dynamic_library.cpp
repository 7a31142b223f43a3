// Driver libraries on POSIX.
//
// A name without '/' is looked for first in the folder of libvesk32.so, where the
// drivers are installed, then handed to dlopen as it is, so the dynamic linker's
// own search applies: LD_LIBRARY_PATH, the linker cache and the system folders.
// The library's folder is found from the library's own address rather than left
// to its run path: the linker picks the run path of whoever calls dlopen, and a
// program that wraps dlopen (a sanitizer, a profiler) would hide ours. Neither
// step ever looks in the current directory unless the user's own LD_LIBRARY_PATH
// names it. A name with a '/' is a path and is opened as given.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vesk::platform {

namespace {

// The folder this library was loaded from, with its trailing '/'; empty when the
// loader cannot say.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryByName), &info) == 0 || info.dli_fname == nullptr) return {};
  const char* slash = std::strrchr(info.dli_fname, '/');
  if (slash == nullptr) return {};
  return std::string(info.dli_fname, static_cast<std::size_t>(slash - info.dli_fname) + 1);
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* name) {
  // dlopen("") would hand back the main program itself.
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (std::strchr(name, '/') == nullptr) {
    const std::string folder = OwnFolder();
    if (!folder.empty()) {
      const std::string beside = folder + name;
      if (access(beside.c_str(), F_OK) == 0) return dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* LookupEntry(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace vesk::platform
