// Names of files and directories: four characters of the name alphabet, stored upper
// case; extensions 0 to 102 for files, 127 for a directory.
#pragma once

#include <cstdint>

namespace vesk::fs {

inline constexpr unsigned kNameLength = 4;

// True for a character of the name alphabet (A-Z, a-z, 0-9, space and
// !#$%&'-@^_`{}~) and for the zero byte.
bool IsNameCharacter(std::uint8_t c);
// Upper-cases the name in place, character by character, and stops at the first
// character outside the alphabet (the ones before it stay upper-cased). False for
// such a name, and for a name whose first byte is 0: a record whose first byte is 0
// is a free record, so that name could never be held.
bool ValidateName(std::uint8_t* name);
// Upper case of one stored name byte, for comparisons.
std::uint8_t UpperName(std::uint8_t c);
// True when the stored name, upper-cased, equals the (upper case) name.
bool NameMatches(const std::uint8_t* stored, const std::uint8_t* name);

}  // namespace vesk::fs
