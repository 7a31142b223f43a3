/*
 * Copies a fixed version text to the caller and ties the header's version macros to the project's
 * version at compile time.
 */
#include <cstring>

#include "dispatch/vesk32.h"

namespace {
constexpr char kVersionText[] = "FF VESK32 V4.01Beta2 08/27/07 (VESK32.DLL)";
// 42 characters plus the terminating zero, matching VESK_VERSION_BUFFER_SIZE; a longer text would
// overrun buffers callers sized by that macro.
static_assert(sizeof kVersionText == 43);

// The header's version macros follow the project's version (set once, in CMake).
static_assert(VESK32_VERSION_MAJOR == VESK_PROJECT_VERSION_MAJOR && VESK32_VERSION_MINOR == VESK_PROJECT_VERSION_MINOR &&
                  VESK32_VERSION_PATCH == VESK_PROJECT_VERSION_PATCH,
              "vesk32.h's VESK32_VERSION_ macros differ from the version in CMakeLists.txt");
}  // namespace

extern "C" VESK_EXPORT short VESK_API Get_Version(char* buffer) {
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return 1;
}
