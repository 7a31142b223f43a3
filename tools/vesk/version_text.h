// Version texts: the tool's, the library's and a port driver's.
#pragma once

#include <string>

namespace vesk::tool {

// "vesk 4.1.0, library FF VESK32 V4.01Beta2 ..." for --version.
std::string ToolVersionText();

// The library's own version text (Get_Version). Throws ToolFailure when it gives none.
std::string LibraryVersion();

// What LkGetTypeVersion answered for a port type: its result and, on success, the
// driver's version text. Loading the driver is part of the question.
struct DriverVersion {
  int result = 0;
  std::string text;
  bool loaded() const { return result >= 0; }
};
DriverVersion QueryDriverVersion(int portType);

}  // namespace vesk::tool
