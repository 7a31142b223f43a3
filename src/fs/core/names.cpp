/*
 * Checks four-byte names and folds them to upper case in place, which the comparison against
 * stored names depends on.
 */
#include "fs/core/names.h"

#include <cstring>

namespace vesk::fs {

namespace {
constexpr char kPunctuation[] = " !#$%&'-@^_`{}~";
}

bool IsNameCharacter(std::uint8_t c) {
  if (c == 0) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr(kPunctuation, c) != nullptr;
}

std::uint8_t UpperName(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

bool ValidateName(std::uint8_t* name) {
  for (unsigned i = 0; i < kNameLength; ++i) {
    if (!IsNameCharacter(name[i])) return false;
    // Changes the caller's buffer: "ab1" plus a zero byte becomes "AB1".
    name[i] = UpperName(name[i]);
  }
  return name[0] != 0;
}

bool NameMatches(const std::uint8_t* stored, const std::uint8_t* name) {
  for (unsigned i = 0; i < kNameLength; ++i) {
    // Only the stored side is folded, so a lower-case letter in the name argument never matches.
    if (UpperName(stored[i]) != name[i]) return false;
  }
  return true;
}

}  // namespace vesk::fs
