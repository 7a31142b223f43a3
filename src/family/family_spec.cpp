// GetFamilySpec and LkGetFamilySpec: the current device's family row, as the
// library's FamilySpec and as the application's FamilyDescription.
#include "family/family_spec.h"

#include <array>

#include "dispatch/byte_order.h"
#include "family/memory_kind.h"

namespace vesk {

namespace {


// Looks up the current device of the session in the family table. VESK_OK with
// *row set, or the result the exports give. Neither the StateBuffer nor the bus
// is touched beyond what LkRom does.
short CurrentFamilyRow(int session, unsigned char* stateBuffer, const FamilyRow** row) {
  if (LkValidSession(session) != 1) return VESK_NO_SESSION;
  // Element 0 = 0 asks LkRom for the stored ROM number instead of setting one.
  std::array<short, VESK_ROM_BUFFER_ELEMENTS> rom{};
  if (LkRom(session, stateBuffer, rom.data()) != 1) return VESK_NONE;
  *row = FindFamily(static_cast<std::uint8_t>(rom[0]));
  return *row != nullptr ? VESK_OK : VESK_BUS_UNKNOWN_FAMILY;
}

}  // namespace

void FamilySpec::fillFrom(const FamilyRow& row) const {
  using namespace family_spec_layout;
  p_[kHighestDataPage] = row.highestDataPage();
  p_[kMemoryKind] = row.memoryKind();
  p_[kBitmapStartPage] = row.bitmapStartPage();
  p_[kHighestStatusPage] = row.highestStatusPage();
  p_[kOverdriveCapable] = row.overdriveCapable();
}

std::int16_t FamilyDescription::Word(std::size_t offset) const {
  return static_cast<std::int16_t>(ReadLe16(p_ + offset));
}

void FamilyDescription::SetWord(std::size_t offset, std::int16_t value) const {
  WriteLe16(p_ + offset, static_cast<std::uint16_t>(value));
}

void FamilyDescription::fillFrom(const FamilyRow& row) const {
  using namespace family_description_layout;
  SetWord(kPageCount, FamilyPageCount(row));
  SetWord(kPageLength, row.pageLength());
  SetWord(kStatusPageCount, FamilyStatusPageCount(row));
  SetWord(kStatusPageLength, row.statusPageLength());
  SetWord(kOverdriveCapable, row.overdriveCapable());
  SetWord(kMemoryKind, row.memoryKind());
  // The row's text is at most 49 characters and always zero-terminated within
  // its 50 bytes; copy up to and including the zero.
  const char* text = row.text();
  for (std::size_t i = 0; i < kTextCapacity; ++i) {
    p_[kText + i] = static_cast<std::uint8_t>(text[i]);
    if (text[i] == '\0') break;
  }
}

std::int16_t FamilyPageCount(const FamilyRow& row) {
  if (row.highestDataPage() == 0 && row.memoryKind() == memory_kind::kNone) return 0;
  return static_cast<std::int16_t>(row.highestDataPage() + 1);
}

std::int16_t FamilyStatusPageCount(const FamilyRow& row) {
  if (row.highestStatusPage() == 0 && !IsEpromKind(row.memoryKind())) return 0;
  return static_cast<std::int16_t>(row.highestStatusPage() + 1);
}

}  // namespace vesk

// A missing StateBuffer or record is answered like an invalid session (-200)
// rather than followed.
extern "C" VESK_EXPORT short VESK_API GetFamilySpec(int session, unsigned char* stateBuffer,
                                                    unsigned char* familySpec) {
  if (stateBuffer == nullptr || familySpec == nullptr) return VESK_NO_SESSION;
  const vesk::FamilyRow* row = nullptr;
  const short result = vesk::CurrentFamilyRow(session, stateBuffer, &row);
  if (result == VESK_OK) vesk::FamilySpec(familySpec).fillFrom(*row);
  return result;
}

extern "C" VESK_EXPORT short VESK_API LkGetFamilySpec(int session, unsigned char* stateBuffer,
                                                      unsigned char* description) {
  if (stateBuffer == nullptr || description == nullptr) return VESK_NO_SESSION;
  const vesk::FamilyRow* row = nullptr;
  const short result = vesk::CurrentFamilyRow(session, stateBuffer, &row);
  if (result == VESK_OK) vesk::FamilyDescription(description).fillFrom(*row);
  return result;
}
