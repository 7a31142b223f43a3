// Driver libraries on POSIX.
//
// Where a name is looked for:
//   - a name without '/' (a plain file name): first in the folder of libvesk32.so
//     itself, then in its private driver folder "vesk32/" inside that folder (where
//     the package installs the drivers, e.g. /usr/lib/x86_64-linux-gnu/vesk32/), then
//     through the dynamic linker's own search (LD_LIBRARY_PATH, the linker cache and
//     the system folders). Each folder of ours is tried by full path and only when it
//     holds a regular file of that name, so a directory or a dangling link there does
//     not stop the search. None of these steps looks in the current directory unless
//     the user's own LD_LIBRARY_PATH names it: neither the library nor the programs
//     built with it carry a run path with an empty entry.
//   - an absolute path: opened as given.
//   - a relative path with a folder part ("drivers/libx.so"): refused. It would be
//     resolved against whatever the current directory happens to be.
// The library's folder is found from the library's own address rather than left to
// its run path: the linker picks the run path of whoever calls dlopen, and a
// program that wraps dlopen (a sanitizer, a profiler) would hide ours.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vesk::platform {

namespace {

constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
constexpr const char* kPrivateDriverFolder = "vesk32/";

// The folder this library was loaded from, as an absolute path with its trailing
// '/'; empty when the loader cannot say. (A library opened by a relative path is
// known to the loader by that path: it is resolved here, once per load, links
// included, so the folder is that of the library's file itself.)
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryByName), &info) == 0 || info.dli_fname == nullptr) return {};
  char* resolved = realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return {};
  std::string path(resolved);
  std::free(resolved);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* name) {
  // dlopen("") would hand back the main program itself.
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (std::strchr(name, '/') != nullptr) {
    return name[0] == '/' ? dlopen(name, kOpenFlags) : nullptr;
  }
  const std::string folder = OwnFolder();
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + name, folder + kPrivateDriverFolder + name}) {
      if (IsRegularFile(candidate)) return dlopen(candidate.c_str(), kOpenFlags);
    }
  }
  return dlopen(name, kOpenFlags);
}

void* LookupEntry(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void ReleaseLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace vesk::platform
