// Driver libraries on POSIX.
//
// A name without '/' is handed to dlopen as it is, so the dynamic linker's own
// search applies: the library's run path (the folder of libvesk32.so, where the
// drivers are installed), LD_LIBRARY_PATH, the linker cache and the system folders.
// That search never looks in the current directory unless the user's own
// LD_LIBRARY_PATH names it; the library adds no folder of its own. A name with a
// '/' is a path and is opened as given.
#include <dlfcn.h>

#include "platform/platform.h"

namespace vesk::platform {

LibraryHandle LoadLibraryByName(const char* name) {
  // dlopen("") would hand back the main program itself.
  if (name == nullptr || name[0] == '\0') return nullptr;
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
