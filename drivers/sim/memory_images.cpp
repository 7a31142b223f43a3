/*
 * Gives a device's three memory images their default contents and checks their sizes against the
 * family. Both functions walk the list from AreasOf, so sizes and fill values are set in one
 * place.
 */
#include "memory_images.h"

namespace vsim {
namespace {

struct Area {
  const char* name;
  std::vector<std::uint8_t> DeviceMemory::*image;
  int size;
  std::uint8_t fill;
};

}  // namespace

// Without a geometry every size is 0, so filling leaves the images empty and any image with bytes
// counts as a problem.
static std::vector<Area> AreasOf(const FamilyGeometry* geometry) {
  if (geometry == nullptr) return {{"memory", &DeviceMemory::data, 0, 0}, {"status", &DeviceMemory::status, 0, 0},
                                   {"extra", &DeviceMemory::extra, 0, 0}};
  const std::uint8_t dataFill = geometry->isEprom() ? 0xFF : 0x00;
  return {{"memory", &DeviceMemory::data, geometry->dataSize(), dataFill},
          {"status", &DeviceMemory::status, geometry->statusSize(), 0xFF},
          {"extra", &DeviceMemory::extra, geometry->extraSize(), 0x00}};
}

void CompleteMemory(const FamilyGeometry* geometry, DeviceMemory& memory) {
  for (const Area& area : AreasOf(geometry)) {
    auto& image = memory.*area.image;
    // An image that already has bytes is kept, even at the wrong size; MemorySizeProblem finds
    // that.
    if (image.empty()) image.assign(static_cast<std::size_t>(area.size), area.fill);
  }
}

std::optional<std::string> MemorySizeProblem(const FamilyGeometry* geometry, const DeviceMemory& memory) {
  for (const Area& area : AreasOf(geometry)) {
    const auto& image = memory.*area.image;
    // Empty images pass, as CompleteMemory can fill them. Family 0x0B needs 64 * 32 = 2048 data
    // bytes and 40 * 8 = 320 status bytes.
    if (image.empty() || static_cast<int>(image.size()) == area.size) continue;
    return std::string(area.name) + " image has " + std::to_string(image.size()) + " bytes, the family has " +
           std::to_string(area.size);
  }
  return std::nullopt;
}

}  // namespace vsim
