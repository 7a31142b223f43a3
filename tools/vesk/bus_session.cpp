#include "bus_session.h"

#include <iostream>
#include <set>

#include "driver_settings.h"
#include "output_format.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// FamilyDescription: little-endian 16-bit words at these byte offsets, the family
// text from kDescriptionText on.
constexpr int kDescriptionPageCount = 0;
constexpr int kDescriptionPageLength = 2;
constexpr int kDescriptionStatusPageCount = 4;
constexpr int kDescriptionStatusPageLength = 6;
constexpr int kDescriptionOverdrive = 8;
constexpr int kDescriptionMemoryKind = 10;
constexpr int kDescriptionText = 64;
static_assert(kDescriptionText < VESK_FAMILY_DESCRIPTION_SIZE);

int DescriptionWord(const std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE>& record, int offset) {
  return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

std::string DescriptionText(const std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE>& record) {
  std::string text;
  for (int i = kDescriptionText; i < VESK_FAMILY_DESCRIPTION_SIZE && record[i] != 0; ++i) {
    text.push_back(static_cast<char>(record[i]));
  }
  return text;
}

}  // namespace

BusSession::BusSession(const PortChoice& choice) : stateBuffer_(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0) {
  PrepareDriverSettings();
  short defaultNumber = 0;
  short defaultType = 0;
  if (!choice.number || !choice.type) LkReadDefaultPort(&defaultNumber, &defaultType);
  portNumber_ = choice.number.value_or(defaultNumber);
  portType_ = choice.type.value_or(defaultType);

  const int handle = LkExtendedStartSession(static_cast<short>(portNumber_), static_cast<short>(portType_), nullptr);
  if (handle == VESK_BUS_NOT_LOADED) {
    throw ToolFailure("cannot load the port driver of port type " + std::to_string(portType_) + ": check the TYPE" +
                      std::to_string(portType_) + " setting in " + SettingsLocation());
  }
  if (handle < 0) {
    throw ToolFailure(FailureText("opening " + PortName(), handle));
  }
  if (LkValidSession(handle) != 1) {
    LkEndSession(handle);
    throw ToolFailure("the port driver of port type " + std::to_string(portType_) + " cannot open port " +
                      std::to_string(portNumber_));
  }
  handle_ = handle;
}

BusSession::~BusSession() { LkEndSession(handle_); }

std::string BusSession::PortName() const {
  return "port " + std::to_string(portNumber_) + " of port type " + std::to_string(portType_);
}

std::vector<RomNumber> BusSession::ListDevices(SearchKind kind, std::optional<int> family) {
  std::vector<RomNumber> devices;
  std::set<RomNumber> seen;
  const bool alarm = kind == SearchKind::Alarm;
  short result = 0;
  if (family) {
    result = LkFamilySearchSetup(handle_, stateBuffer(), static_cast<short>(*family));
    if (result != 1) throw ToolFailure(FailureText("preparing the family search on " + PortName(), result));
    result = alarm ? LkNextAlarm(handle_, stateBuffer()) : LkNext(handle_, stateBuffer());
  } else {
    result = alarm ? LkFirstAlarm(handle_, stateBuffer()) : LkFirst(handle_, stateBuffer());
  }
  while (result == 1) {
    const RomNumber rom = CurrentRom();
    if (family && rom[0] != *family) break;
    if (!seen.insert(rom).second) {
      std::cerr << "vesk: warning: the search found device " << RomText(rom)
                << " a second time; the listing stops there\n";
      break;
    }
    devices.push_back(rom);
    if (devices.size() >= kMaxDevicesListed) {
      std::cerr << "vesk: warning: the listing stops after " << kMaxDevicesListed << " devices\n";
      break;
    }
    result = alarm ? LkNextAlarm(handle_, stateBuffer()) : LkNext(handle_, stateBuffer());
  }
  if (result < 0) throw ToolFailure(FailureText("searching " + PortName(), result));
  return devices;
}

RomNumber BusSession::CurrentRom() {
  short romBuffer[VESK_ROM_BUFFER_ELEMENTS] = {0};
  const short result = LkRom(handle_, stateBuffer(), romBuffer);
  if (result != 1) throw ToolFailure(FailureText("reading the current ROM number", result));
  RomNumber rom{};
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(romBuffer[i] & 0xFF);
  return rom;
}

void BusSession::SelectDevice(const RomNumber& rom) {
  short romBuffer[VESK_ROM_BUFFER_ELEMENTS];
  for (std::size_t i = 0; i < rom.size(); ++i) romBuffer[i] = rom[i];
  const short result = LkRom(handle_, stateBuffer(), romBuffer);
  if (result != 1) throw ToolFailure(FailureText("making device " + RomText(rom) + " current", result));
}

FamilyInfo BusSession::DescribeCurrentDevice() {
  std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE> record{};
  const short result = LkGetFamilySpec(handle_, stateBuffer(), record.data());
  FamilyInfo info;
  if (result == VESK_BUS_UNKNOWN_FAMILY) return info;  // a family the table does not know
  if (result != 1) throw ToolFailure(FailureText("looking up the family of the current device", result));
  info.known = true;
  info.pageCount = DescriptionWord(record, kDescriptionPageCount);
  info.pageLength = DescriptionWord(record, kDescriptionPageLength);
  info.statusPageCount = DescriptionWord(record, kDescriptionStatusPageCount);
  info.statusPageLength = DescriptionWord(record, kDescriptionStatusPageLength);
  info.overdriveCapable = DescriptionWord(record, kDescriptionOverdrive) != 0;
  info.memoryKind = DescriptionWord(record, kDescriptionMemoryKind);
  info.text = DescriptionText(record);
  return info;
}

}  // namespace vesk::tool
