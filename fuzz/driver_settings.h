// The settings file of a fuzz target: a private folder holding a settings file that
// names one port driver as port type 0, made known to the library through
// VESK32_REGISTRY. The library reads it at attach; the target removes it afterwards
// with RemoveDriverSettings.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct DriverSettings {
  std::string folder;
  std::string file;
};

inline DriverSettings WriteDriverSettings(const char* driver) {
  char folder[] = "/tmp/vesk-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  DriverSettings settings{folder, std::string(folder) + "/user.reg"};
  std::FILE* file = std::fopen(settings.file.c_str(), "w");
  if (file == nullptr) std::abort();
  std::fprintf(file,
               "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
               "\"TYPE0\"=\"%s\"\n",
               driver);
  std::fclose(file);
  setenv("VESK32_REGISTRY", settings.file.c_str(), 1);
  return settings;
}

inline void RemoveDriverSettings(const DriverSettings& settings) {
  unlink(settings.file.c_str());
  rmdir(settings.folder.c_str());
}
