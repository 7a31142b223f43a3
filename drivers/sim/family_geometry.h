// The device families the simulator models: memory protocol (memory kind) and
// geometry of each. A family code with bit 7 set is the family of its low seven bits.
#pragma once

#include <cstdint>

namespace vsim {

struct FamilyGeometry {
  std::uint8_t family;
  int memoryKind;        // 0 = no memory the simulator models
  int pageCount;         // data pages
  int pageLength;        // bytes per data page
  int statusPageCount;   // 8-byte status pages (EPROM kinds 2, 3, 4)
  bool overdriveCapable;
  const char* description;

  int dataSize() const { return pageCount * pageLength; }
  int statusSize() const { return statusPageCount * 8; }
  // The 8 extra bytes per page of kinds 6 and 10.
  int extraSize() const { return (memoryKind == 6 || memoryKind == 10) ? pageCount * 8 : 0; }
  bool isEprom() const { return memoryKind >= 2 && memoryKind <= 4; }
};

// Null when the family is not modelled.
const FamilyGeometry* FindFamily(std::uint8_t familyCode);

// Every modelled family, in family-code order.
const FamilyGeometry* FamiliesBegin();
const FamilyGeometry* FamiliesEnd();

}  // namespace vsim
