// What the dynamic-load test needs from the operating system, as an application that
// loads the shipped library would use it: the user's settings for the library, the
// library itself, and a child process whose standard error goes to a file.
#pragma once

#include <string>

namespace vesk::dynamic_load {

struct SettingValue {
  std::string name;
  std::string text;
  // Windows: written as REG_EXPAND_SZ (a string with %VARIABLE% references) instead
  // of REG_SZ. POSIX settings files have strings of one kind only.
  bool expandable = false;
};

// Replaces the current user's settings key of the library with these string values
// (Windows: the registry; POSIX: the settings file named by $VESK32_REGISTRY, which
// this call sets for the child processes to come).
void WriteUserSettings(const std::string& workDir, const std::initializer_list<SettingValue>& values);
// Removes the settings again, so that later programs see no key.
void RemoveUserSettings(const std::string& workDir);

// The path as the library is told it: a native absolute path.
std::string NativePath(const std::string& path);

// Sets a variable of this process's environment, which child processes inherit.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Runs this program again with `arguments` (words without blanks), its standard error written to
// `stderrFile`. Returns the child's exit status; `childProcessId` receives its id.
int RunSelf(const std::string& arguments, const std::string& stderrFile, unsigned* childProcessId);

// A loaded copy of the shipped library.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* file);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* entry(const char* name) const;

 private:
  void* handle_;
};

}  // namespace vesk::dynamic_load
