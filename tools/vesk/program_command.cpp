// vesk program ADDRESS DATA: programs bytes of an EPROM device, bits from 1 to 0.
#include <algorithm>
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "bus_time.h"
#include "data_input.h"
#include "device_choice.h"
#include "memory_kinds.h"
#include "output_format.h"
#include "output_choices.h"
#include "progress_bar.h"
#include "raw_write_guard.h"
#include "result_codes.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct ProgramOptions {
  DeviceOptions device;
  std::string address;
  DataInput data;
  bool status = false;
  bool keepZeros = false;
  bool force = false;
};

// The library programs at most this many bytes in one block.
constexpr std::size_t kLongestBlock = 4095;
// Bits cleared by one program pulse at first; the library makes it smaller for a
// device that needs more pulses, and the smaller size is kept for the next bytes.
constexpr short kFirstGroupSize = 8;
// A block is programmed in runs of this many bytes, so that the progress bar moves;
// the group size carries over from run to run as it does within one block.
constexpr std::size_t kRunLength = 32;
// Bus time of one programmed byte, for the progress bar: the command, address and
// byte with their CRC and the read-back (about 6 bytes of slots) and one pulse.
double SecondsPerProgrammedByte(BusSpeed speed) { return 6 * 8 * TimingsAt(speed).slotSeconds + kProgramPulseSeconds; }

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
                  const std::vector<std::uint8_t>& data, short& groupSize, ProgressBar& progress) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int byteAddress = address + static_cast<int>(i);
    const short result = LkProgramByte(session.handle(), session.stateBuffer(), data[i], static_cast<short>(byteAddress),
                                       options.status ? 1 : 0, &groupSize, options.keepZeros ? 1 : 0);
    if (result != 1) {
      throw ResultFailure(std::string("programming the ") + (options.status ? "status" : "data") +
                                        " byte at " + AddressText(byteAddress) + " of " + DeviceName(device.rom) +
                                        " (" + std::to_string(i) + " of " + std::to_string(data.size()) +
                                        " bytes done)",
                                    result);
    }
    progress.Update(static_cast<long>(i + 1));
  }
}

void ProgramBlock(BusSession& session, const ChosenDevice& device, int address, std::vector<std::uint8_t>& data,
                  short& groupSize, ProgressBar& progress) {
  for (std::size_t done = 0; done < data.size(); done += kRunLength) {
    const short length = static_cast<short>(std::min(kRunLength, data.size() - done));
    const int runAddress = address + static_cast<int>(done);
    const short result = LkProgramBlock(session.handle(), session.stateBuffer(), data.data() + done, length,
                                        static_cast<short>(runAddress), &groupSize);
    if (result != length) {
      throw ResultFailure("programming " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
                                        " at " + AddressText(runAddress) + " of " + DeviceName(device.rom) + " (" +
                                        std::to_string(done) + " of " + std::to_string(data.size()) + " bytes done)",
                                    result < 0 ? result : VESK_BUS_DEVICE_FAILED);
    }
    progress.Update(static_cast<long>(done + static_cast<std::size_t>(length)));
  }
}

void RunProgram(const ProgramOptions& options) {
  const DeviceChoice choice = ToDeviceChoice(options.device);
  const int address = ParseNumber(options.address, "address", 0, 0xFFFF);
  std::vector<std::uint8_t> data = ReadDataInput(options.data, kLongestBlock, "program", false);
  if (address + data.size() > 0x10000) throw UsageFailure("the data run past address 0xFFFF");

  BusSession session(ToPortChoice(options.device.port));
  const ChosenDevice device =
      ChooseDevice(session, choice, {"EPROM device", [](const FamilyInfo& f) { return IsEpromKind(f.memoryKind); }});
  RefuseUnprogrammable(device);
  const int pageLength = device.family.pageLength > 0 ? device.family.pageLength : 32;
  GuardRawWrite(session, device, options.status ? RawArea::Status : RawArea::Data, address / pageLength,
                (address + static_cast<int>(data.size()) - 1) / pageLength, options.force);

  short groupSize = kFirstGroupSize;
  {
    ProgressBar progress(std::cerr, ProgressAllowed(), static_cast<long>(data.size()), "bytes",
                         SecondsPerProgrammedByte(device.speed), device.speed);
    if (options.status || options.keepZeros) {
      ProgramBytes(session, device, options, address, data, groupSize, progress);
    } else {
      ProgramBlock(session, device, address, data, groupSize, progress);
    }
  }
  session.Finish();  // the bytes are kept only when the driver could save them

  const char* area = options.status ? "status" : "data";
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(device, {{"memory", area}, {"address", address},
                          {"length", data.size()}, {"group_size", groupSize}}));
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
  command->add_option("ADDRESS", options->address, "byte address (decimal, or hex with 0x)")
      ->required()
      ->type_name("ADDRESS");
  AddDataOptions(*command, options->data, "00f0");
  command->add_flag("--status", options->status, "program status memory instead of data memory");
  command->add_flag("--keep-zeros", options->keepZeros,
                    "accept bytes whose 1 bits are already 0 on the device (programs byte by byte)");
  command->add_flag("--force", options->force, "program even where the device's file system keeps its pages");
  AddDeviceOptions(*command, options->device);
  command->callback([options] { RunProgram(*options); });
}

}  // namespace vesk::tool
