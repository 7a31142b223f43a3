// vesk packet read PAGE / vesk packet write PAGE DATA: one packet (length, data,
// CRC-16) starting at a page of a device's memory.
#include <array>
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "data_input.h"
#include "device_choice.h"
#include "memory_kinds.h"
#include "output_format.h"
#include "raw_write_guard.h"
#include "result_codes.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// PAGE is kept as text and turned into a number when the command runs, where its range is checked.
struct PacketReadOptions {
  DeviceOptions device;
  std::string page;
};

struct PacketWriteOptions {
  DeviceOptions device;
  std::string page;
  DataInput data;
  bool force = false;
};

// The pages a packet of `length` data bytes covers from its first page: the length
// byte (two from 255 bytes on), the data and the CRC-16.
int LastPageOfPacket(int page, std::size_t length, int pageLength) {
  // With 32-byte pages, 29 data bytes make 29 + 1 + 2 = 32 bytes and stay on the first page; 30
  // make 33 and reach the next one. 255 data bytes take a two-byte length, 259 bytes in all, and
  // end 8 pages after the first. pageLength must not be 0.
  const std::size_t bytes = length + (length >= 255 ? 2 : 1) + 2;
  return page + static_cast<int>((bytes - 1) / static_cast<std::size_t>(pageLength));
}

// Pages are 16-bit arguments; no device has more than 256.
constexpr int kHighestPageArgument = 32767;

// Has to come before the checks of memory kind and page count, since those read the family's table
// entry.
void RefuseUnknownFamily(const ChosenDevice& device) {
  if (!device.family.known) throw ToolFailure(DeviceName(device.rom) + ": its family is not in the family table");
}

std::string PageOf(int page, const ChosenDevice& device) {
  return "page " + std::to_string(page) + " of " + DeviceName(device.rom);
}

void RunPacketRead(const PacketReadOptions& options) {
  const DeviceChoice choice = ToDeviceChoice(options.device);
  // The arguments are parsed before the session is opened, so a mistyped page fails without the
  // port being touched.
  const int page = ParseNumber(options.page, "page", 0, kHighestPageArgument);
  BusSession session(ToPortChoice(options.device.port));
  // The condition describes which device suits the command when the user names none. A device
  // chosen by the user may not meet it, which is why the kind is checked again below.
  const ChosenDevice device = ChooseDevice(
      session, choice,
      {"device with memory that holds packets", [](const FamilyInfo& f) { return IsPacketReadableKind(f.memoryKind); }});
  RefuseUnknownFamily(device);
  if (device.family.memoryKind == 0 || device.family.MemoryBytes() == 0) {
    throw ToolFailure(DeviceName(device.rom) + ": the device has no memory");
  }
  if (!IsPacketReadableKind(device.family.memoryKind)) {
    throw ToolFailure(DeviceName(device.rom) + ": " + MemoryKindWord(device.family.memoryKind) +
                      " memory does not hold packets; use vesk dump");
  }
  // Pages count from 0: with 128 pages the last valid one is 127. The explanation given below for
  // a failed read relies on this check.
  if (page >= device.family.pageCount) throw NoSuchPage(device.rom, device.family.pageCount, page, "");

  // Room for the longest packet and then some: the buffer is never the limit.
  std::array<unsigned char, VESK_MAX_PACKET + 4> buffer{};
  const short result = LkReadPacket(session.handle(), session.stateBuffer(), static_cast<short>(page), buffer.data(),
                                    VESK_MAX_PACKET);
  // Tested ahead of the general error check so that the message can name the target page, which
  // the library leaves in the first byte of the buffer.
  if (result == VESK_BUS_REDIRECTED) {
    throw ToolFailure(PageOf(page, device) + " is redirected to page " + std::to_string(buffer[0]) +
                      "; read that page instead");
  }
  if (result == VESK_BUS_DEVICE_FAILED) {
    // The device answered the selection and the page exists (both checked above), so
    // what failed is the packet's own framing: its length or its CRC-16.
    throw ToolFailure("no valid packet on page " + std::to_string(page) + " of " + DeviceName(device.rom) +
                      " (CRC does not match: the page is blank or not written as a packet)");
  }
  if (result < 0) throw ResultFailure("reading the packet at " + PageOf(page, device), result);

  // The result is the number of data bytes once negative codes are ruled out; a negative value
  // cast to size_t would make an enormous span. An empty packet gives an empty span, and its dump
  // is the offset line alone.
  const std::span<const std::uint8_t> data(buffer.data(), static_cast<std::size_t>(result));
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(device, {{"page", page}, {"length", result},
                          {"data", HexText(data)}, {"text", PrintableText(data)}}));
    return;
  }
  std::cout << DeviceName(device.rom) << ", page " << page << ": " << result << (result == 1 ? " byte\n" : " bytes\n");
  WriteHexDump(std::cout, data, 0);
}

// Passes only kinds that take packets. EPROM gets its own message because another command can
// write it; the remaining kinds are told apart by whether there is any memory at all.
void RefuseUnwritable(const ChosenDevice& device) {
  RefuseUnknownFamily(device);
  const int kind = device.family.memoryKind;
  if (IsPacketWritableKind(kind)) return;
  const std::string name = DeviceName(device.rom);
  if (IsEpromKind(kind)) {
    throw ToolFailure(name + ": EPROM memory cannot be written with a packet; use vesk program");
  }
  throw ToolFailure(name + ": " + (kind == 0 ? std::string("the device has no memory") :
                                                MemoryKindWord(kind) + " memory cannot be written with a packet"));
}

void RunPacketWrite(const PacketWriteOptions& options) {
  const DeviceChoice choice = ToDeviceChoice(options.device);
  const int page = ParseNumber(options.page, "page", 0, kHighestPageArgument);
  // The data are read in full, with the longest packet as the limit, before the port is opened:
  // bad input ends the command while the device is still untouched.
  std::vector<std::uint8_t> data = ReadDataInput(options.data, VESK_MAX_PACKET, "packet write", true);
  BusSession session(ToPortChoice(options.device.port));
  const ChosenDevice device = ChooseDevice(
      session, choice, {"device with rewritable memory", [](const FamilyInfo& f) { return IsPacketWritableKind(f.memoryKind); }});
  RefuseUnwritable(device);
  // The guard gets every page the packet will cover, not just the first: 40 bytes at page 3 make
  // 43 with length and CRC, so pages 3 and 4 are checked. It must run before the write. A page
  // length of 0 in the table is replaced by 32, which avoids a division by zero.
  GuardRawWrite(session, device, RawArea::Data, page,
                LastPageOfPacket(page, data.size(), device.family.pageLength > 0 ? device.family.pageLength : 32),
                options.force);

  const short length = static_cast<short>(data.size());
  const short result = LkWritePacket(session.handle(), session.stateBuffer(), static_cast<short>(page), data.data(), length);
  if (result < 0) throw ResultFailure("writing the packet at " + PageOf(page, device), result);
  // A count that is not negative can still differ from the request; it is reported as a failure
  // with both numbers, so a partial write never reads as success.
  if (result != length) {
    throw ToolFailure("writing the packet at " + PageOf(page, device) + " wrote " + std::to_string(result) + " of " +
                      std::to_string(length) + " bytes");
  }
  session.Finish();  // the packet is kept only when the driver could save it
  // The success message, in either form, comes only after Finish has returned, because until then
  // the packet may not have been kept.
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(device, {{"page", page}, {"length", result}}));
    return;
  }
  std::cout << "wrote " << result << (result == 1 ? " byte" : " bytes") << " to " << PageOf(page, device) << '\n';
}

}  // namespace

void AddPacketCommand(CLI::App& app) {
  CLI::App* packet = app.add_subcommand("packet", "Read or write one packet (length, data, CRC-16) at a page");
  // Exactly one of read and write must be given; "packet" alone is a usage error.
  packet->require_subcommand(1);

  // Each subcommand has its own options object, held by its callback, because parsing and running
  // happen after this function has returned.
  auto read = std::make_shared<PacketReadOptions>();
  CLI::App* readCommand = packet->add_subcommand(
      "read", "Read the packet at PAGE (default device: the first whose memory holds packets)");
  readCommand->add_option("PAGE", read->page, "first page of the packet")->required()->type_name("PAGE");
  AddDeviceOptions(*readCommand, read->device);
  readCommand->callback([read] { RunPacketRead(*read); });

  auto write = std::make_shared<PacketWriteOptions>();
  CLI::App* writeCommand = packet->add_subcommand(
      "write", "Write DATA as the packet at PAGE (rewritable memory; default device: the first with such memory)");
  writeCommand->add_option("PAGE", write->page, "first page of the packet")->required()->type_name("PAGE");
  AddDataOptions(*writeCommand, write->data, "0102ff");
  // Handed to the guard only; the checks of family and memory kind apply with or without it.
  writeCommand->add_flag("--force", write->force, "write even over pages that the device's file system uses");
  AddDeviceOptions(*writeCommand, write->device);
  writeCommand->callback([write] { RunPacketWrite(*write); });
}

}  // namespace vesk::tool
