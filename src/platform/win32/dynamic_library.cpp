// Driver libraries on Windows.
//
// A plain name (no '\', '/' or ':') is searched with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS:
// the application's folder and System32, never the current directory (where a
// planted DLL of a driver's name would otherwise be picked up). A name with a
// folder is a path; LOAD_WITH_ALTERED_SEARCH_PATH makes the DLLs it imports be
// found beside it.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace vesk::platform {

LibraryHandle LoadLibraryByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const bool plainName = std::strpbrk(name, "\\/:") == nullptr;
  const DWORD flags = plainName ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : LOAD_WITH_ALTERED_SEARCH_PATH;
  return reinterpret_cast<LibraryHandle>(LoadLibraryExA(name, nullptr, flags));
}

void* LookupEntry(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace vesk::platform
