#include "version_text.h"

#include <array>

#include "driver_settings.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// Room for a driver's version text; its length is the driver's affair.
constexpr std::size_t kDriverVersionRoom = 256;

std::string TextOf(const char* buffer, std::size_t room) {
  std::size_t length = 0;
  while (length < room && buffer[length] != '\0') ++length;
  return std::string(buffer, length);
}

}  // namespace

std::string ToolVersionText() {
  std::string library;
  try {
    library = LibraryVersion();
  } catch (const ToolFailure&) {
    library = "(the library gave no version text)";
  }
  return std::string("vesk ") + VESK_TOOL_VERSION + ", library " + library;
}

std::string LibraryVersion() {
  // One byte more than the library writes, so that the text always ends.
  std::array<char, VESK_VERSION_BUFFER_SIZE + 1> buffer{};
  if (Get_Version(buffer.data()) != VESK_OK) throw ToolFailure("the library gave no version text");
  return TextOf(buffer.data(), VESK_VERSION_BUFFER_SIZE);
}

DriverVersion QueryDriverVersion(int portType) {
  PrepareDriverSettings();
  std::array<char, kDriverVersionRoom + 1> buffer{};
  DriverVersion version;
  version.result = LkGetTypeVersion(static_cast<short>(portType), buffer.data());
  if (version.loaded()) version.text = TextOf(buffer.data(), kDriverVersionRoom);
  return version;
}

}  // namespace vesk::tool
