/*
 * Holds the constant table of device families and looks rows up in it. FindFamily turns a family
 * code into a pointer to its row, from which memory kind and image sizes are taken, while
 * FamiliesBegin and FamiliesEnd give the same rows as a range. The table is never changed, so
 * these pointers stay valid for the whole run.
 */
#include "family_geometry.h"

#include <algorithm>
#include <iterator>

namespace vsim {
namespace {

// family, kind, pages, page length, status pages, overdrive, description
constexpr FamilyGeometry kFamilies[] = {
    {0x01, 0, 0, 0, 0, true, "serial number only"},
    {0x02, 0, 0, 0, 0, false, "key device with protected memory areas"},
    {0x04, 1, 16, 32, 0, false, "4096-bit NVRAM with real-time clock"},
    {0x05, 0, 0, 0, 0, false, "single addressable switch"},
    {0x06, 1, 16, 32, 0, false, "4096-bit NVRAM"},
    {0x08, 1, 4, 32, 0, false, "1024-bit NVRAM"},
    {0x09, 2, 4, 32, 1, true, "1024-bit EPROM"},
    {0x0A, 1, 64, 32, 0, true, "16-kilobit NVRAM"},
    {0x0B, 3, 64, 32, 40, true, "16-kilobit EPROM"},
    {0x0C, 1, 256, 32, 0, true, "64-kilobit NVRAM"},
    {0x0F, 3, 256, 32, 64, true, "64-kilobit EPROM"},
    {0x10, 0, 0, 0, 0, false, "temperature sensor with alarm trip points"},
    {0x11, 2, 2, 32, 1, false, "512-bit EPROM"},
    {0x12, 4, 4, 32, 1, false, "dual addressable switch with 1024 bits of EPROM"},
    {0x13, 3, 16, 32, 34, false, "4096-bit EPROM"},
    {0x14, 5, 1, 32, 0, false, "256-bit EEPROM"},
    {0x15, 0, 0, 0, 0, true, "lock processor"},
    {0x16, 0, 0, 0, 0, false, "cryptographic processor"},
    {0x18, 10, 16, 32, 0, true, "4096-bit memory with a hash engine"},
    {0x1A, 6, 16, 32, 0, true, "4096-bit transaction memory"},
    {0x1C, 6, 4, 32, 0, true, "1024-bit RAM with counter inputs"},
    {0x1D, 6, 16, 32, 0, true, "4096-bit RAM with counter inputs"},
    {0x1F, 0, 0, 0, 0, false, "bus branch coupler"},
    {0x20, 9, 3, 8, 0, true, "four-channel analogue-to-digital converter"},
    {0x21, 8, 16, 32, 0, true, "temperature logger"},
    {0x23, 7, 16, 32, 0, true, "4096-bit EEPROM"},
    {0x40, 1, 16, 32, 0, false, "clock for battery packs with 4096 bits of NVRAM"},
};

}  // namespace

// Bit 7 is cleared first, so 0x89 and 0x09 both find the 1024-bit EPROM. The search is linear and
// takes the first match, so it does not rely on the table's order. Null means no row at all; a
// family of kind 0 still has a row.
const FamilyGeometry* FindFamily(std::uint8_t familyCode) {
  const std::uint8_t code = familyCode & 0x7F;
  auto it = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                         [code](const FamilyGeometry& g) { return g.family == code; });
  return it == std::end(kFamilies) ? nullptr : &*it;
}

const FamilyGeometry* FamiliesBegin() { return std::begin(kFamilies); }
// One past the last row: a bound for loops, not to be dereferenced.
const FamilyGeometry* FamiliesEnd() { return std::end(kFamilies); }

}  // namespace vsim
