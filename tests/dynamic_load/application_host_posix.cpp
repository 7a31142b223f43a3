// The application side on POSIX: dlopen, a settings file, posix_spawn.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "application_host.h"

// Gives the tests a settings file, environment changes, a child copy of the running program and a
// loaded library. Settings reach the child through VESK32_REGISTRY: WriteUserSettings sets it here
// and RunSelf passes environ on, so settings must be written before the child starts. RunSelf
// blocks until the child ends.
extern char** environ;

namespace vesk::dynamic_load {
namespace {

std::string SettingsFile(const std::string& workDir) { return workDir + "/user.reg"; }

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Escaping keeps a backslash or quote inside the value from being read as syntax: a\b becomes
    // a\\b.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

void WriteUserSettings(const std::string& workDir, const std::initializer_list<SettingValue>& values) {
  const std::string file = SettingsFile(workDir);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n";
  for (const SettingValue& value : values) out << Quoted(value.name) << '=' << Quoted(value.text) << '\n';
  // The flush brings open and write errors to light here; the destructor would swallow them.
  if (!out.flush()) throw std::runtime_error("cannot write " + file);
  ::setenv("VESK32_REGISTRY", file.c_str(), 1);
}

void RemoveUserSettings(const std::string& workDir) { std::filesystem::remove(SettingsFile(workDir)); }

void SetEnvironment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

std::string NativePath(const std::string& path) { return std::filesystem::absolute(path).string(); }

int RunSelf(const std::string& arguments, const std::string& stderrFile, unsigned* childProcessId) {
  std::vector<std::string> words;
  words.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  std::string word;
  // The added blank ends the last word, and runs of blanks yield no empty arguments.
  for (char c : arguments + ' ') {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  std::vector<char*> argv;
  // These pointers lead into words, which must not change until the spawn is done.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);
  *childProcessId = static_cast<unsigned>(pid);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("lost the child process");
  // A child killed by signal 11 reports 139, apart from an ordinary small exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

LoadedLibrary::LoadedLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}
// Check loaded() first: in glibc a null handle is RTLD_DEFAULT and searches the whole program.
void* LoadedLibrary::entry(const char* name) const { return dlsym(handle_, name); }

}  // namespace vesk::dynamic_load
