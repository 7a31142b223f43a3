// Driver libraries on Windows.
//
// Where a name is looked for:
//   - a plain name (no '\', '/' or ':'): in the folder of VESK32.DLL itself (found
//     from its own module handle: installed drivers sit beside the library, and an
//     application elsewhere must still find them), then in the application's folder,
//     then in the system folder. Each candidate is loaded by its full path and only
//     when a file (not a folder) of that name is there. The current directory is
//     never searched: a DLL planted there under a driver's name is not picked up.
//   - a path from a root ("C:\...", "C:/...", a UNC path "\\server\...", or "\dir\..."
//     from the root of the current drive): used as given.
//   - any other name with a folder part ("drivers\x.dll", ".\x.dll", "C:x.dll"):
//     refused. It would be resolved against the current directory (of the process,
//     or of that drive).
// A full path is loaded with LOAD_WITH_ALTERED_SEARCH_PATH, so that the DLLs a
// driver imports are found beside the driver.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vesk::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsPlainName(const char* name) { return std::strpbrk(name, "\\/:") == nullptr; }

bool IsPathFromARoot(const char* name) {
  const bool driveRoot = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                         name[1] == ':' && IsSeparator(name[2]);
  return driveRoot || IsSeparator(name[0]);
}

// The folder of a module's file, with its trailing separator; empty when unknown.
std::string FolderOfModule(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  std::string text(path, length);
  const std::size_t separator = text.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

std::string OwnFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&LoadLibraryByName), &self)) {
    return {};
  }
  return FolderOfModule(self);
}

std::string SystemFolder() {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  return std::string(path, length) + "\\";
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

LibraryHandle LoadByFullPath(const std::string& path) {
  return reinterpret_cast<LibraryHandle>(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (!IsPlainName(name)) return IsPathFromARoot(name) ? LoadByFullPath(name) : nullptr;
  for (const std::string& folder : {OwnFolder(), FolderOfModule(nullptr), SystemFolder()}) {
    if (folder.empty()) continue;
    const std::string candidate = folder + name;
    if (IsFile(candidate)) return LoadByFullPath(candidate);
  }
  return nullptr;
}

void* LookupEntry(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace vesk::platform
