/*
 * Opens one port and keeps its handle and a state buffer, which the search, ROM number and family
 * calls share. The constructor settles the port from the caller's choice and the settings, starts
 * the session, and marks it open only once the library confirms it. A search or SelectDevice makes
 * a device current, and CurrentRom and DescribeCurrentDevice then work on that device. Finish or
 * the destructor ends the session, whichever comes first, and open_ keeps the other from ending it
 * again.
 */
#include "bus_session.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "driver_diagnostics.h"
#include "driver_settings.h"
#include "line_watch.h"
#include "output_format.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// FamilyDescription: little-endian 16-bit words at the header's offsets, the
// family text from VESK_DESCRIPTION_TEXT on.
int DescriptionWord(const std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE>& record, int offset) {
  // The cast makes the word signed: bytes 00 01 give 256, and FF FF give -1 rather than 65535.
  return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

// The text ends at the first zero byte or at the end of the record, so a text that fills its field
// needs no terminator.
std::string DescriptionText(const std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE>& record) {
  std::string text;
  for (int i = VESK_DESCRIPTION_TEXT; i < VESK_FAMILY_DESCRIPTION_SIZE && record[i] != 0; ++i) {
    text.push_back(static_cast<char>(record[i]));
  }
  return text;
}

// Ports and port types are 0 to 15.
constexpr int kHighestPort = 15;

bool InPortRange(int value) { return value >= 0 && value <= kHighestPort; }

// The library keeps a default port setting in 16 bits: a text with a number beyond
// 0..15 (65536, or 99999999999999999999) may come out as a port in range, or as -1.
// The text itself tells; a text that is no number at all is left to the library.
void CheckDefaultPortText(const char* name, const char* what) {
  const std::optional<std::string> text = SettingText(name);
  if (!text) return;
  std::size_t i = text->find_first_not_of(" \t");
  if (i == std::string::npos) return;
  const bool negative = (*text)[i] == '-';
  if ((*text)[i] == '+' || negative) ++i;
  std::size_t digits = 0;
  unsigned long long value = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i, ++digits) {
    // Once the value is above 15 further digits are counted but no longer added, so it never
    // passes 159 and cannot overflow. For 65536 it goes 6, 65 and stays there, which is enough to
    // refuse it; leading zeros do no harm, as 007 gives 7.
    if (value <= kHighestPort) value = value * 10 + static_cast<unsigned>((*text)[i] - '0');
  }
  // Three texts pass: one without digits, an unsigned or plus-signed number up to 15, and minus
  // zero. So -1 is refused here, before the library can turn it into something else.
  if (digits == 0 || (!negative && value <= kHighestPort) || (negative && value == 0)) return;
  throw ToolFailure("the " + std::string(name) + " setting \"" + *text + "\" in " + SettingsLocation() +
                    " is out of range: " + what + " are 0 to 15");
}

}  // namespace

BusSession::BusSession(const PortChoice& choice) : stateBuffer_(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0) {
  if (choice.number && !InPortRange(*choice.number)) {
    throw UsageFailure("port " + std::to_string(*choice.number) + " is out of range: ports are 0 to 15");
  }
  if (choice.type && !InPortRange(*choice.type)) {
    throw UsageFailure("port type " + std::to_string(*choice.type) + " is out of range: port types are 0 to 15");
  }
  PrepareDriverSettings();
  short defaultNumber = 0;
  short defaultType = 0;
  // Only a value that will really be taken from the settings is checked, so a bad default does not
  // stop a command that names both port and type.
  if (!choice.number) CheckDefaultPortText("DefaultPortNum", "ports");
  if (!choice.type) CheckDefaultPortText("DefaultPortType", "port types");
  if (!choice.number || !choice.type) LkReadDefaultPort(&defaultNumber, &defaultType);
  // A default that does not fit (a number too large for the library's 16 bits, or
  // negative) is a fault of the settings, not a port to try.
  if (!choice.number && !InPortRange(defaultNumber)) {
    throw ToolFailure("the DefaultPortNum setting in " + SettingsLocation() + " is out of range: ports are 0 to 15");
  }
  if (!choice.type && !InPortRange(defaultType)) {
    throw ToolFailure("the DefaultPortType setting in " + SettingsLocation() +
                      " is out of range: port types are 0 to 15");
  }
  // Set before the session starts, because PortName and DriverReason build the failure messages
  // below from these two members.
  portNumber_ = choice.number.value_or(defaultNumber);
  portType_ = choice.type.value_or(defaultType);

  const int handle = LkExtendedStartSession(static_cast<short>(portNumber_), static_cast<short>(portType_), nullptr);
  // Tested ahead of the general failure because it has a remedy of its own to name, the TYPE
  // setting that says which driver to load.
  if (handle == VESK_BUS_NOT_LOADED) {
    throw ToolFailure("cannot load the port driver of port type " + std::to_string(portType_) + ": check the TYPE" +
                      std::to_string(portType_) + " setting in " + SettingsLocation());
  }
  if (handle < 0) {
    const std::string reason = DriverReason();
    if (!reason.empty()) throw ToolFailure("cannot open " + PortName() + ": " + reason);
    throw ResultFailure("opening " + PortName(), handle);
  }
  if (LkValidSession(handle) != 1) {
    // The session must be ended by hand here: a constructor that throws never gets its destructor
    // run.
    LkEndSession(handle);
    throw ToolFailure("the port driver of port type " + std::to_string(portType_) + " cannot open port " +
                      std::to_string(portNumber_));
  }
  handle_ = handle;
  open_ = true;
}

// A destructor must not throw, so a failed end is only a warning here. Commands that need to know
// call Finish first.
BusSession::~BusSession() {
  if (!open_) return;
  open_ = false;
  if (LkEndSession(handle_) != 1) {
    const std::string reason = DriverReason();
    std::cerr << "vesk: warning: ending the session on " << PortName() << " failed"
              << (reason.empty() ? std::string() : ": " + reason) << '\n';
  }
}

void BusSession::Finish() {
  if (!open_) return;
  // Cleared before the end call, so that when the throw below unwinds the stack the destructor
  // does not end the same handle a second time.
  open_ = false;
  if (LkEndSession(handle_) == 1) return;
  const std::string reason = DriverReason();
  throw ToolFailure("ending the session on " + PortName() + " failed" +
                    (reason.empty() ? std::string(": the port driver did not say why") : ": " + reason));
}

std::string BusSession::DriverReason() const {
  // The driver's name is the TYPE setting of this port type, for instance TYPE5 for type 5.
  // Without that setting there is nobody to ask, and the empty text tells callers to word the
  // failure themselves.
  const std::optional<std::string> driver = SettingText("TYPE" + std::to_string(portType_));
  if (!driver) return {};
  return LastDriverError(*driver, portNumber_);
}

std::string BusSession::PortName() const {
  return "port " + std::to_string(portNumber_) + " of port type " + std::to_string(portType_);
}

std::vector<RomNumber> BusSession::ListDevices(SearchKind kind, std::optional<int> family) {
  std::vector<RomNumber> devices;
  std::set<RomNumber> seen;
  const bool alarm = kind == SearchKind::Alarm;
  // Created before the first search call, so that trouble during any step of the search is noticed
  // by the check after the loop.
  const LineWatch line(handle_);
  short result = 0;
  if (family) {
    result = LkFamilySearchSetup(handle_, stateBuffer(), static_cast<short>(*family));
    if (result != 1) throw ResultFailure("preparing the family search on " + PortName(), result);
    // The setup only prepares the search, so even the first device is fetched with the "next"
    // call; the "first" call is for a search without a family.
    result = alarm ? LkNextAlarm(handle_, stateBuffer()) : LkNext(handle_, stateBuffer());
  } else {
    result = alarm ? LkFirstAlarm(handle_, stateBuffer()) : LkFirst(handle_, stateBuffer());
  }
  while (result == 1) {
    const RomNumber rom = CurrentRom();
    // A family search runs on into other families once its own devices are used up. The first byte
    // of the ROM number is the family code, so the first foreign one ends the list and is not
    // added.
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
  // The search ends in "no more devices" also when the line failed part way (no
  // echo, a shorted line, echoes out of step, a pulled cable): that is an error of
  // the search with the driver's reason, not the end of the bus, and every command
  // that looks for a device comes through here.
  if (const std::string trouble = line.TroubleSince(); !trouble.empty()) {
    throw ToolFailure("the search on " + PortName() + " failed after " + std::to_string(devices.size()) +
                      (devices.size() == 1 ? " device" : " devices") + ": " + trouble);
  }
  if (result < 0) throw ResultFailure("searching " + PortName(), result);
  return devices;
}

RomNumber BusSession::CurrentRom() {
  // The same library call reads and sets the current device. The buffer is zeroed here to read,
  // while SelectDevice hands it a filled one to set.
  short romBuffer[VESK_ROM_BUFFER_ELEMENTS] = {0};
  const short result = LkRom(handle_, stateBuffer(), romBuffer);
  if (result != 1) throw ResultFailure("reading the current ROM number", result);
  RomNumber rom{};
  for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(romBuffer[i] & 0xFF);
  return rom;
}

void BusSession::SelectDevice(const RomNumber& rom) {
  short romBuffer[VESK_ROM_BUFFER_ELEMENTS];
  for (std::size_t i = 0; i < rom.size(); ++i) romBuffer[i] = rom[i];
  const short result = LkRom(handle_, stateBuffer(), romBuffer);
  if (result != 1) throw ResultFailure("making device " + RomText(rom) + " current", result);
}

// Describes whatever device is current, so a search or SelectDevice has to come first. An unknown
// family is no failure: the caller gets known as false and zeros in the other fields.
FamilyInfo BusSession::DescribeCurrentDevice() {
  std::array<unsigned char, VESK_FAMILY_DESCRIPTION_SIZE> record{};
  const short result = LkGetFamilySpec(handle_, stateBuffer(), record.data());
  FamilyInfo info;
  if (result == VESK_BUS_UNKNOWN_FAMILY) return info;  // a family the table does not know
  if (result != 1) throw ResultFailure("looking up the family of the current device", result);
  info.known = true;
  info.pageCount = DescriptionWord(record, VESK_DESCRIPTION_PAGE_COUNT);
  info.pageLength = DescriptionWord(record, VESK_DESCRIPTION_PAGE_LENGTH);
  info.statusPageCount = DescriptionWord(record, VESK_DESCRIPTION_STATUS_PAGE_COUNT);
  info.statusPageLength = DescriptionWord(record, VESK_DESCRIPTION_STATUS_PAGE_LENGTH);
  info.overdriveCapable = DescriptionWord(record, VESK_DESCRIPTION_OVERDRIVE_CAPABLE) != 0;
  info.memoryKind = DescriptionWord(record, VESK_DESCRIPTION_MEMORY_KIND);
  info.text = DescriptionText(record);
  return info;
}

}  // namespace vesk::tool
