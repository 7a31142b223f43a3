#include <cstring>

#include "dispatch/vesk32.h"

namespace {
constexpr char kVersionText[] = "FF VESK32 V4.01Beta2 08/27/07 (VESK32.DLL)";
static_assert(sizeof kVersionText == 43);
}  // namespace

extern "C" VESK_EXPORT short VESK_API Get_Version(char* buffer) {
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, kVersionText, sizeof kVersionText);
  return 1;
}
