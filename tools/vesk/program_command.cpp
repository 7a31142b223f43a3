// vesk program ADDRESS DATA: programs bytes of an EPROM device, bits from 1 to 0.
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "device_choice.h"
#include "memory_kinds.h"
#include "output_format.h"
#include "result_codes.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct ProgramOptions {
  DeviceOptions device;
  std::string address;
  std::string data;
  std::string text;
  bool textGiven = false;
  bool status = false;
  bool keepZeros = false;
};

// The library programs at most this many bytes in one block.
constexpr std::size_t kLongestBlock = 4095;
// Bits cleared by one program pulse at first; the library makes it smaller for a
// device that needs more pulses, and the smaller size is kept for the next bytes.
constexpr short kFirstGroupSize = 8;

std::string AddressText(int address) {
  std::string text = "0x";
  text += ByteText(address >> 8);
  text += ByteText(address & 0xFF);
  return text;
}

void RefuseUnprogrammable(const ChosenDevice& device) {
  const std::string name = DeviceName(device.rom);
  if (!device.family.known) throw ToolFailure(name + ": its family is not in the family table");
  const int kind = device.family.memoryKind;
  if (IsEpromKind(kind)) return;
  if (kind == 0) throw ToolFailure(name + ": the device has no memory");
  throw ToolFailure(name + ": " + MemoryKindWord(kind) + " memory cannot be programmed" +
                    (IsPacketWritableKind(kind) ? "; use vesk packet write" : ""));
}

// Byte by byte: status memory, or data memory when bits already 0 may stay 0.
void ProgramBytes(BusSession& session, const ChosenDevice& device, const ProgramOptions& options, int address,
                  const std::vector<std::uint8_t>& data, short& groupSize) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int byteAddress = address + static_cast<int>(i);
    const short result = LkProgramByte(session.handle(), session.stateBuffer(), data[i], static_cast<short>(byteAddress),
                                       options.status ? 1 : 0, &groupSize, options.keepZeros ? 1 : 0);
    if (result != 1) {
      throw ToolFailure(FailureText(std::string("programming the ") + (options.status ? "status" : "data") +
                                        " byte at " + AddressText(byteAddress) + " of " + DeviceName(device.rom) +
                                        " (" + std::to_string(i) + " of " + std::to_string(data.size()) +
                                        " bytes done)",
                                    result));
    }
  }
}

void ProgramBlock(BusSession& session, const ChosenDevice& device, int address, std::vector<std::uint8_t>& data,
                  short& groupSize) {
  const short length = static_cast<short>(data.size());
  const short result = LkProgramBlock(session.handle(), session.stateBuffer(), data.data(), length,
                                      static_cast<short>(address), &groupSize);
  if (result != length) {
    throw ToolFailure(FailureText("programming " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
                                      " at " + AddressText(address) +
                                      " of " + DeviceName(device.rom),
                                  result < 0 ? result : -4));
  }
}

void RunProgram(const ProgramOptions& options) {
  const DeviceChoice choice = ToDeviceChoice(options.device);
  const int address = ParseNumber(options.address, "address", 0, 0xFFFF);
  std::vector<std::uint8_t> data = options.textGiven ? std::vector<std::uint8_t>(options.text.begin(), options.text.end())
                                                     : ParseHexBytes(options.data, "data");
  if (data.empty()) throw UsageFailure("nothing to program: DATA holds no bytes");
  if (data.size() > kLongestBlock) {
    throw UsageFailure("at most " + std::to_string(kLongestBlock) + " bytes can be programmed at once");
  }
  if (address + data.size() > 0x10000) throw UsageFailure("the data run past address 0xFFFF");

  BusSession session(ToPortChoice(options.device.port));
  const ChosenDevice device =
      ChooseDevice(session, choice, {"EPROM device", [](const FamilyInfo& f) { return IsEpromKind(f.memoryKind); }});
  RefuseUnprogrammable(device);

  short groupSize = kFirstGroupSize;
  if (options.status || options.keepZeros) {
    ProgramBytes(session, device, options, address, data, groupSize);
  } else {
    ProgramBlock(session, device, address, data, groupSize);
  }
  session.Finish();  // the bytes are kept only when the driver could save them

  const char* area = options.status ? "status" : "data";
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(device.rom)}, {"memory", area}, {"address", address},
                          {"length", data.size()}, {"group_size", groupSize}});
    return;
  }
  std::cout << "programmed " << data.size() << (data.size() == 1 ? " byte" : " bytes") << " of " << area
            << " memory at " << AddressText(address) << " of " << DeviceName(device.rom) << " (group size "
            << groupSize << ")\n";
}

}  // namespace

void AddProgramCommand(CLI::App& app) {
  auto options = std::make_shared<ProgramOptions>();
  CLI::App* command = app.add_subcommand(
      "program", "Program bytes of an EPROM device at ADDRESS (bits go from 1 to 0 only; default: the first EPROM device)");
  command->add_option("ADDRESS", options->address, "byte address (decimal, or hex with 0x)")->required();
  CLI::Option* data = command->add_option("DATA", options->data, "the bytes in hex, such as 00f0");
  CLI::Option* text = command->add_option("--text", options->text, "the bytes of this text instead of DATA");
  data->excludes(text);
  command->add_flag("--status", options->status, "program status memory instead of data memory");
  command->add_flag("--keep-zeros", options->keepZeros,
                    "accept bytes whose 1 bits are already 0 on the device (programs byte by byte)");
  AddDeviceOptions(*command, options->device);
  command->callback([options, data, text] {
    options->textGiven = text->count() > 0;
    if (data->count() == 0 && !options->textGiven) throw UsageFailure("program needs DATA (hex) or --text");
    RunProgram(*options);
  });
}

}  // namespace vesk::tool
