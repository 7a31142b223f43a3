#include "result_codes.h"

#include <array>
#include <span>

#include "vesk32.h"

namespace vesk::tool {
namespace {

struct ResultText {
  int code;
  const char* name;
  const char* meaning;
};

#define VESK_RESULT(name, meaning) ResultText{name, #name, meaning}

// The bus layer's failures, as a user of vesk meets them.
constexpr std::array kBusResults{
    VESK_RESULT(VESK_NO_SESSION, "the session is not valid: the port driver rejected it or the port was closed"),
    VESK_RESULT(VESK_BUS_PORT_FAULT,
                "the port is not ready: its setup failed or the adapter reported a fault (a shorted line, a "
                "missing adapter)"),
    VESK_RESULT(VESK_BUS_UNKNOWN_FAMILY, "the device's family is not in the library's family table"),
    VESK_RESULT(VESK_BUS_ENTRY_MISSING, "the port driver does not offer this operation"),
    VESK_RESULT(VESK_BUS_DEVICE_FAILED,
                "a device read or write failed: the device did not answer, a CRC or read-back did not match, "
                "the page lies beyond the device, or the tries were used up"),
    VESK_RESULT(VESK_BUS_PACKET_TOO_LONG, "the packet is longer than the buffer allows"),
    VESK_RESULT(VESK_BUS_BEYOND_MEMORY, "the data would go beyond the device's memory"),
    VESK_RESULT(VESK_BUS_CHECK_FAILED,
                "no device answered the reset, or the echo or CRC of the exchange was wrong"),
    VESK_RESULT(VESK_BUS_BLOCK_TOO_LONG, "the block is longer than one exchange allows (1024 bytes)"),
    VESK_RESULT(VESK_BUS_NOT_ALLOWED,
                "the ROM number is unreadable, the family is unknown, or the device's memory kind does not "
                "allow this operation"),
    VESK_RESULT(VESK_BUS_REDIRECTED, "the page is redirected to another page"),
    VESK_RESULT(VESK_BUS_ALREADY_ZERO, "a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)"),
    VESK_RESULT(VESK_BUS_BAD_MODE, "the CRC mode is neither CRC-8 nor CRC-16"),
    VESK_RESULT(VESK_BUS_ROM_NOT_EXCHANGED, "the ROM bytes were not all exchanged"),
    VESK_RESULT(VESK_BUS_NOT_LOADED,
                "the port driver of this port type is not loaded or lacks this operation"),
};

// The file system's and the program jobs' failures, as the file commands meet them.
constexpr std::array kFileSystemResults{
    VESK_RESULT(VESK_NO_SESSION, "the session is not valid (the port driver rejected it)"),
    VESK_RESULT(VESK_FS_CHECK_FAILED, "a CRC or echo check failed on the bus"),
    VESK_RESULT(VESK_FS_NOT_ALLOWED, "the device's family or memory does not allow this (or its ROM is unreadable)"),
    VESK_RESULT(VESK_FS_DAMAGED,
                "the file system on the device is damaged or unreadable (vesk fsck names what is wrong)"),
    VESK_RESULT(VESK_FS_BUFFER_TOO_SMALL, "the file is larger than the buffer"),
    VESK_RESULT(VESK_FS_NO_FREE_HANDLE, "all four file handles are in use"),
    VESK_RESULT(VESK_FS_NOT_FOUND, "no such file or directory"),
    VESK_RESULT(VESK_FS_EXISTS, "an entry of that name exists already"),
    VESK_RESULT(VESK_FS_HANDLE_NOT_IN_USE, "the file handle is not in use"),
    VESK_RESULT(VESK_FS_WRONG_USE, "the file handle was made for writing"),
    VESK_RESULT(VESK_FS_FULL, "not enough free pages on the device"),
    VESK_RESULT(VESK_FS_WRITE_FAILED, "a write to the device failed after the retries"),
    VESK_RESULT(VESK_FS_HANDLE_FOR_READING, "the file handle was made for reading"),
    VESK_RESULT(VESK_FS_BAD_OPERATION, "the operation or attribute does not apply to this entry"),
    VESK_RESULT(VESK_FS_BAD_NAME, "the name or extension is not allowed (vesk put --help lists the extension rules)"),
    VESK_RESULT(VESK_FS_READ_ONLY, "the file is read-only (vesk attr PATH -r makes it writable)"),
    VESK_RESULT(VESK_FS_BAD_HANDLE, "the file handle is outside 0 to 3 or not in use"),
    VESK_RESULT(VESK_FS_BUS_FAILED, "the port or the bus failed"),
    VESK_RESULT(VESK_FS_PATH_NOT_FOUND, "the directory does not exist"),
    VESK_RESULT(VESK_FS_NOT_EMPTY, "the directory is not empty"),
    VESK_RESULT(VESK_FS_TOO_DEEP, "directories go at most 10 levels deep"),
    VESK_RESULT(VESK_FS_NO_JOB, "EPROM devices are written only inside a program job"),
    VESK_RESULT(VESK_FS_CANNOT_PROGRAM,
                "a page of the job cannot be programmed as needed (protected, or a damaged redirection)"),
    VESK_RESULT(VESK_FS_NOT_EPROM,
                "a device on the bus is not an EPROM device: programming pulses could harm it, so nothing was "
                "programmed (take it off the bus)"),
    VESK_RESULT(VESK_FS_ADD_FILE_CLOSED, "the add file is terminated or damaged"),
};

#undef VESK_RESULT

std::span<const ResultText> TableOf(ResultGroup group) {
  if (group == ResultGroup::FileSystem) return kFileSystemResults;
  return kBusResults;
}

const ResultText* Find(int code, ResultGroup group) {
  for (const ResultText& entry : TableOf(group)) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string ResultName(int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  return entry ? entry->name : "result " + std::to_string(code);
}

std::string DescribeResult(int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  return entry ? entry->meaning : "a result the library does not define";
}

ToolFailure ResultFailure(const std::string& action, int code, ResultGroup group) {
  return ToolFailure(FailureText(action, code, group), LibraryResult{code, ResultName(code, group)});
}

ToolFailure MessageWithResult(const std::string& message, int code, ResultGroup group) {
  return ToolFailure(message, LibraryResult{code, ResultName(code, group)});
}

std::string FailureText(const std::string& action, int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  const std::string name = entry ? std::string(entry->name) + ", " : std::string();
  return action + " failed (" + name + "result " + std::to_string(code) + "): " + DescribeResult(code, group);
}

}  // namespace vesk::tool
