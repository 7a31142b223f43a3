/*
 * Converts between the JSON text of a bus file and a simulated bus. Reading runs from the file's
 * bytes through ParseBusText, which checks structure, devices and faults and hands over a
 * BusDescription once a trial installation has succeeded; InstallBus then puts that description on
 * a real bus. Writing goes the other way, from the bus through BusToText to a replaced file.
 * Inside the parser, problems are thrown as Failure and turned into an error text at its outer
 * edge, so the helpers need no error returns. Both directions share the fault field names and the
 * format version.
 */
#include "bus_file.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "fault_control.h"
#include "memory_images.h"
#include "platform/common/file_access.h"

namespace vsim {
namespace {

using Json = nlohmann::json;

// BusToText writes this number and ParseBusText accepts no other. The rejection message there
// spells out the 1 by hand, so a new version has to be changed in both places.
constexpr int kFormatVersion = 1;

// The field of a bus-file fault that carries VsimFault::value, per kind.
const char* ValueField(int kind) {
  // ParseFault and BusToText both take the name from here, which keeps written faults readable. A
  // null result means the kind has no value: the parser then refuses such a field and the writer
  // leaves it out.
  switch (kind) {
    case VSIM_FAULT_FLIP_SLOT: return "slot";
    case VSIM_FAULT_FLIP_RATE: return "rate_ppm";
    case VSIM_FAULT_POWER_LOSS: return "after_slots";
    case VSIM_FAULT_POWER_LOSS_PULSES: return "after_pulses";
    case VSIM_FAULT_SLOW_PROGRAM: return "bits_per_pulse";
    case VSIM_FAULT_STUCK_BYTE: return "address";
    case VSIM_FAULT_DROP_AFTER_RESETS: return "resets";
    default: return nullptr;
  }
}

// Not derived from std::exception, so ParseBusText can catch it apart from library errors and
// report its text without a prefix.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

// Refusing unknown keys makes a misspelt optional field an error instead of a silently used
// default. It also establishes that the value is an object, which the lookups after it rely on.
void CheckKeys(const Json& object, const std::set<std::string>& allowed, const std::string& where) {
  if (!object.is_object()) Fail(where + " is not a JSON object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!allowed.count(it.key())) Fail(where + ": unknown field \"" + it.key() + "\"");
  }
}

// Both bounds are inclusive, and high must not be negative, since it is converted to unsigned
// below. A number written as 3.0 is a floating-point value in JSON and is refused.
std::int64_t Integer(const Json& value, const std::string& where, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) Fail(where + " must be an integer");
  std::int64_t number = 0;
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    // Compared while still unsigned: a number above the signed 64-bit range could turn negative in
    // the cast and then be judged by the wrong value.
    if (u > static_cast<std::uint64_t>(high)) Fail(where + " is out of range");
    number = static_cast<std::int64_t>(u);
  } else {
    number = value.get<std::int64_t>();
  }
  if (number < low || number > high) Fail(where + " must be " + std::to_string(low) + ".." + std::to_string(high));
  return number;
}

// White space may stand anywhere, even between the two digits of a byte: "0A f0" and "0 Af 0" both
// give the bytes 0A F0. An empty image is an error; a device without one leaves the field out.
std::vector<std::uint8_t> HexImage(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where + " must be a string of hex digits");
  const std::string& text = value.get_ref<const std::string&>();
  std::vector<std::uint8_t> bytes;
  // Holds the high digit until its partner arrives; -1 means none is waiting, as 0 is a valid
  // digit. For "3f", 3 waits here, then 3 << 4 | 15 gives 0x3F. A digit still waiting at the end
  // means an odd count.
  int pending = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(where + " holds a character that is not a hex digit");
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(pending << 4 | digit));
      pending = -1;
    }
  }
  if (pending >= 0) Fail(where + " has an odd number of hex digits");
  if (bytes.empty()) Fail(where + " is empty");
  return bytes;
}

// The inverse of HexImage for a non-empty image: two upper-case digits per byte, high half first,
// without spaces.
std::string HexText(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Builds one fault record; deviceIndex is the owner's place in the device list, or -1 for the
// bus's own list. Whether the values fit the actual device is not settled here but when InstallBus
// applies the fault.
VsimFault ParseFault(const Json& object, int deviceIndex, const std::string& where) {
  if (!object.is_object() || !object.contains("kind") || !object["kind"].is_string()) {
    Fail(where + " needs a \"kind\" text");
  }
  const std::string name = object["kind"].get<std::string>();
  const int kind = FaultKindByName(name);
  if (kind == 0) Fail(where + ": unknown fault kind \"" + name + "\" (the kinds: " + FaultKindNames() + ")");
  // Refuses a mismatch in either direction: a device fault in the bus's list, or a bus fault under
  // a device.
  if (IsDeviceFault(kind) != (deviceIndex >= 0)) {
    Fail(where + ": fault \"" + name + "\" belongs " + (IsDeviceFault(kind) ? "to a device" : "to the bus"));
  }
  // The accepted keys depend on the kind. A flip-rate fault, for example, may hold kind, count,
  // rate_ppm and seed, while status_memory there is an unknown field.
  std::set<std::string> allowed{"kind", "count"};
  const char* valueField = ValueField(kind);
  if (valueField) allowed.insert(valueField);
  if (kind == VSIM_FAULT_FLIP_RATE) allowed.insert("seed");
  if (kind == VSIM_FAULT_STUCK_BYTE) allowed.insert("status_memory");
  CheckKeys(object, allowed, where);
  VsimFault fault{};
  fault.kind = kind;
  fault.device = deviceIndex;
  // The count is optional and stays 0 when left out, whereas a kind's value field is required
  // below. The upper limits match the 32-bit fields, so the casts lose nothing.
  if (object.contains("count")) fault.count = static_cast<std::int32_t>(Integer(object["count"], where + " count", 0, INT32_MAX));
  if (valueField) {
    if (!object.contains(valueField)) Fail(where + ": fault \"" + name + "\" needs \"" + valueField + "\"");
    fault.value = static_cast<std::int32_t>(Integer(object[valueField], where + " " + valueField, 0, INT32_MAX));
  }
  // No test of the kind is needed: CheckKeys has already refused a seed on anything but a
  // flip-rate fault. The same holds for status_memory and the stuck-byte fault.
  if (object.contains("seed")) fault.seed = static_cast<std::uint32_t>(Integer(object["seed"], where + " seed", 0, UINT32_MAX));
  if (object.contains("status_memory")) {
    if (!object["status_memory"].is_boolean()) Fail(where + " status_memory must be true or false");
    fault.status_memory = object["status_memory"].get<bool>() ? 1 : 0;
  }
  return fault;
}

// Text is read as hex and a JSON number by its value, so "28" gives 0x28 (40) while 28 gives 0x1C.
// Text must be exactly two digits, which keeps stoul from failing or exceeding a byte.
std::uint8_t FamilyCode(const Json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() != 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
        !std::isxdigit(static_cast<unsigned char>(text[1]))) {
      Fail(where + " family must be two hex digits or a number");
    }
    return static_cast<std::uint8_t>(std::stoul(text, nullptr, 16));
  }
  return static_cast<std::uint8_t>(Integer(value, where + " family", 0, 255));
}

// Returns the device's spec and appends its faults to the shared list, tagged with index. That
// index must be the position the device will have on the bus, because InstallBus finds the device
// by it.
DeviceSpec ParseDevice(const Json& object, int index, std::vector<VsimFault>& faults) {
  const std::string where = "device " + std::to_string(index);
  CheckKeys(object, {"rom", "family", "serial", "alarm", "attached", "memory", "status", "extra", "faults"}, where);
  DeviceSpec spec;
  if (object.contains("rom")) {
    // The two ways of naming a device exclude each other, so a file cannot give a ROM number that
    // contradicts its family or serial.
    if (object.contains("family") || object.contains("serial")) Fail(where + ": give either \"rom\" or \"family\" and \"serial\"");
    if (!object["rom"].is_string()) Fail(where + " rom must be 16 hex digits");
    auto rom = RomFromText(object["rom"].get<std::string>());
    if (!rom) Fail(where + " rom must be 16 hex digits, the family code first");
    spec.rom = *rom;
    // A ROM number given in full carries its own check byte, so a mistyped digit is reported
    // together with the byte that would fit. The family and serial form leaves building the number
    // to MakeRom.
    if (!RomCrcValid(spec.rom)) {
      char expected[3];
      static const char kDigits[] = "0123456789ABCDEF";
      const std::uint8_t crc = RomCrc(spec.rom);
      expected[0] = kDigits[crc >> 4];
      expected[1] = kDigits[crc & 0x0F];
      expected[2] = 0;
      Fail(where + ": ROM number " + RomToText(spec.rom) + " has a bad CRC-8 byte (it should be " + expected + ")");
    }
  } else {
    if (!object.contains("family") || !object.contains("serial")) Fail(where + " needs \"rom\", or \"family\" and \"serial\"");
    const std::uint8_t family = FamilyCode(object["family"], where);
    // The serial has 48 bits, so the largest accepted is 2^48 - 1. The 64-bit 1 is needed because
    // shifting a plain int that far is undefined.
    const auto serial = static_cast<std::uint64_t>(Integer(object["serial"], where + " serial", 0, (std::int64_t{1} << 48) - 1));
    spec.rom = MakeRom(family, serial);
  }
  // Looked up for both ways of naming the device, and before the images are judged, because their
  // permitted sizes depend on the family.
  const FamilyGeometry* geometry = FindFamily(spec.rom[0]);
  if (geometry == nullptr) {
    char code[3];
    std::snprintf(code, sizeof code, "%02X", spec.rom[0]);
    Fail(where + ": family " + code + " is not a family the simulator knows");
  }
  if (object.contains("alarm")) {
    if (!object["alarm"].is_boolean()) Fail(where + " alarm must be true or false");
    spec.alarm = object["alarm"].get<bool>();
  }
  if (object.contains("attached")) {
    if (!object["attached"].is_boolean()) Fail(where + " attached must be true or false");
    spec.attached = object["attached"].get<bool>();
  }
  if (object.contains("memory")) spec.memory.data = HexImage(object["memory"], where + " memory");
  if (object.contains("status")) spec.memory.status = HexImage(object["status"], where + " status");
  if (object.contains("extra")) spec.memory.extra = HexImage(object["extra"], where + " extra");
  if (auto problem = MemorySizeProblem(geometry, spec.memory)) Fail(where + " (family " + RomToText(spec.rom).substr(0, 2) + "): " + *problem);
  if (object.contains("faults")) {
    if (!object["faults"].is_array()) Fail(where + " faults must be a list");
    int n = 0;
    for (const Json& fault : object["faults"]) faults.push_back(ParseFault(fault, index, where + " fault " + std::to_string(n++)));
  }
  return spec;
}

}  // namespace

// On failure description keeps its former content, as parsing fills a local copy that is moved out
// at the end. Exceptions derived from std::exception become false with an error text rather than
// reaching the caller.
bool ParseBusText(const std::string& text, BusDescription& description, std::string& error) {
  try {
    // The JSON reader takes a zero byte for the end of the text: whatever follows
    // one would be ignored, so a text holding one is not a bus file.
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
      Fail("not a valid bus file: byte " + std::to_string(zero) + " is a zero byte (a bus file is JSON text)");
    }
    const Json document = Json::parse(text);
    CheckKeys(document, {"version", "devices", "faults"}, "the bus");
    // A missing version is accepted and read as the current format.
    if (document.contains("version") && Integer(document["version"], "version", 0, INT32_MAX) != kFormatVersion) {
      Fail("version " + document["version"].dump() + " is not a version this simulator reads (1)");
    }
    BusDescription parsed;
    if (document.contains("devices")) {
      if (!document["devices"].is_array()) Fail("devices must be a list");
      int index = 0;
      // index counts in list order, the same order in which InstallBus adds devices to an emptied
      // bus, so the fault tags match the final positions.
      for (const Json& device : document["devices"]) parsed.devices.push_back(ParseDevice(device, index++, parsed.faults));
    }
    if (document.contains("faults")) {
      if (!document["faults"].is_array()) Fail("faults must be a list");
      int n = 0;
      for (const Json& fault : document["faults"]) parsed.faults.push_back(ParseFault(fault, -1, "bus fault " + std::to_string(n++)));
    }
    // Duplicates are found on the text RomToText produces, so a ROM number spelt in full collides
    // with the same one built from family and serial. The error names the later device.
    std::set<std::string> roms;
    for (std::size_t i = 0; i < parsed.devices.size(); ++i) {
      if (!roms.insert(RomToText(parsed.devices[i].rom)).second) {
        Fail("device " + std::to_string(i) + ": ROM number " + RomToText(parsed.devices[i].rom) + " appears twice");
      }
    }
    // Faults are checked against a scratch bus so that a bad one changes nothing.
    Bus scratch;
    if (!InstallBus(scratch, parsed, error)) return false;
    description = std::move(parsed);
    return true;
  } catch (const Failure& failure) {
    error = failure.text;
  } catch (const nlohmann::json::exception& e) {
    // The JSON library's exceptions derive from std::exception, so this handler has to stand
    // before the general one to be reached.
    error = std::string("not a valid bus file: ") + e.what();
  } catch (const std::exception& e) {
    error = std::string("the bus file cannot be taken in: ") + e.what();
  }
  return false;
}

// The size limit is handed to the reader, so it applies before any parsing. Errors from either
// step gain the path, and stamp is written only after the text has passed all checks.
bool ReadBusFile(const std::filesystem::path& path, BusDescription& description, std::string& error,
                 vesk::platform::files::FileStamp* stamp) {
  vesk::platform::files::ReadOutcome file = vesk::platform::files::ReadRegularFile(path.string(), kMaximumBusFileBytes);
  if (file.status != vesk::platform::files::ReadStatus::Read) {
    error = "bus file " + path.string() + " " + file.problem;
    return false;
  }
  if (!ParseBusText(file.bytes, description, error)) {
    error = "bus file " + path.string() + ": " + error;
    return false;
  }
  if (stamp != nullptr) *stamp = file.stamp;
  return true;
}

// Clears first, so that indices start at 0, then adds the devices before the faults, since a
// device fault refers to a device by index. A fault that cannot be applied leaves the bus empty,
// with no half-installed state; ParseBusText tries this on a scratch bus first.
bool InstallBus(Bus& bus, const BusDescription& description, std::string& error) {
  bus.Clear();
  for (const DeviceSpec& spec : description.devices) bus.AddDevice(spec);
  for (const VsimFault& fault : description.faults) {
    if (auto problem = ApplyFault(bus, fault)) {
      error = *problem;
      bus.Clear();
      return false;
    }
  }
  return true;
}

// Records the devices with their present memory and the faults still armed; counters, port speed
// and line level are not kept. The ROM number is written in full, never as family and serial.
std::string BusToText(Bus& bus) {
  Json document;
  document["version"] = kFormatVersion;
  Json devices = Json::array();
  const std::vector<VsimFault> faults = ArmedFaults(bus);
  for (int i = 0; i < bus.DeviceCount(); ++i) {
    Device& device = *bus.DeviceAt(i);
    Json entry;
    entry["rom"] = RomToText(device.rom());
    // Alarm and attachment are written only when they differ from the ordinary state. Empty images
    // are left out because HexImage would refuse an empty string on reading.
    if (device.alarm()) entry["alarm"] = true;
    if (!device.attached()) entry["attached"] = false;
    const DeviceMemory& memory = device.memory();
    if (!memory.data.empty()) entry["memory"] = HexText(memory.data);
    if (!memory.status.empty()) entry["status"] = HexText(memory.status);
    if (!memory.extra.empty()) entry["extra"] = HexText(memory.extra);
    devices.push_back(entry);
  }
  Json busFaults = Json::array();
  for (const VsimFault& fault : faults) {
    Json entry;
    entry["kind"] = FaultName(fault.kind);
    if (fault.count != 0) entry["count"] = fault.count;
    if (const char* field = ValueField(fault.kind)) entry[field] = fault.value;
    if (fault.kind == VSIM_FAULT_FLIP_RATE) entry["seed"] = fault.seed;
    if (fault.kind == VSIM_FAULT_STUCK_BYTE) entry["status_memory"] = fault.status_memory != 0;
    if (fault.device >= 0) {
      // The first fault creates the device's list: indexing adds a null member, and push_back
      // turns null into an array. Devices without faults therefore get no such field.
      devices[static_cast<std::size_t>(fault.device)]["faults"].push_back(entry);
    } else {
      busFaults.push_back(entry);
    }
  }
  document["devices"] = devices;
  if (!busFaults.empty()) document["faults"] = busFaults;
  return document.dump(2) + "\n";
}

// A bare file name has no parent and needs no folder made. A folder that already exists is no
// error either, so this can be called before each write.
bool MakeFolderOf(const std::filesystem::path& path, std::string& error) {
  if (!path.has_parent_path()) return true;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (!ec) return true;
  error = "bus file " + path.string() + " cannot be written: its folder " + path.parent_path().string() +
          " cannot be made (" + ec.message() + ")";
  return false;
}

bool WriteBusFile(const std::filesystem::path& path, Bus& bus, std::string& error,
                  vesk::platform::files::FileStamp* written) {
  std::string text;
  try {
    // The whole text is built before the disk is touched, so a failure while building it leaves
    // both the folder and an existing file as they were.
    text = BusToText(bus);
  } catch (const std::exception& e) {
    error = "bus file " + path.string() + " cannot be written: " + e.what();
    return false;
  }
  if (!MakeFolderOf(path, error)) return false;
  std::string problem;
  if (!vesk::platform::files::ReplaceWholeFile(path.string(), text, &problem, written)) {
    error = "bus file " + problem;
    return false;
  }
  return true;
}

}  // namespace vsim
