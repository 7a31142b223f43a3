// The application side on Windows: LoadLibraryA, the registry, CreateProcessA.
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "application_host.h"

namespace vesk::dynamic_load {
namespace {

// Provides settings, environment, child process and library loading through the Win32 API.
// Settings live under this key in the current user's registry hive, so they outlast the process
// until RemoveUserSettings deletes them, and two runs under one user share them. RunSelf starts
// this executable again, sends its standard error to a file and waits for it to end.
constexpr const char* kSettingsKey = "Software\\Corvane\\Vantor Drivers";

}  // namespace

void WriteUserSettings(const std::string& workDir, const std::initializer_list<SettingValue>& values) {
  // RegCreateKeyExA opens an existing key with its values, so old values must go first.
  RemoveUserSettings(workDir);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the settings key");
  }
  for (const SettingValue& value : values) {
    // The size counts the terminating null: the text 4 is stored as 2 bytes.
    const LONG written = RegSetValueExA(key, value.name.c_str(), 0, value.expandable ? REG_EXPAND_SZ : REG_SZ,
                                        reinterpret_cast<const BYTE*>(value.text.c_str()),
                                        static_cast<DWORD>(value.text.size() + 1));
    if (written != ERROR_SUCCESS) {
      RegCloseKey(key);
      throw std::runtime_error("cannot write the setting " + value.name);
    }
  }
  RegCloseKey(key);
}

// The result is ignored because the key may well be absent, as before the first write.
void RemoveUserSettings(const std::string&) { RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); }

void SetEnvironment(const std::string& name, const std::string& value) {
  // This changes the block that child processes inherit, not the C runtime's copy that getenv
  // reads in this process.
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void UnsetEnvironment(const std::string& name) { SetEnvironmentVariableA(name.c_str(), nullptr); }

std::string NativePath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // Zero means failure; a length of MAX_PATH or more means the buffer was too small for the path.
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("cannot resolve " + path);
  return full;
}

int RunSelf(const std::string& arguments, const std::string& stderrFile, unsigned* childProcessId) {
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) throw std::runtime_error("cannot find this program");
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE errors = CreateFileA(stderrFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (errors == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + stderrFile);

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // STARTF_USESTDHANDLES replaces all three streams, so input and output must be passed on too.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = errors;
  std::string commandLine = std::string("\"") + self + "\" " + arguments;
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(self, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // A started child holds its own inherited handle; this one is done with either way.
  CloseHandle(errors);
  if (!started) throw std::runtime_error("cannot start " + std::string(self));
  *childProcessId = process.dwProcessId;
  // Before the process ends, GetExitCodeProcess would give STILL_ACTIVE, 259.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

LoadedLibrary::LoadedLibrary(const char* file) : handle_(LoadLibraryA(file)) {}
LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}
void* LoadedLibrary::entry(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace vesk::dynamic_load
