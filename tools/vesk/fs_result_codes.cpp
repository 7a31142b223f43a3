/*
 * Turns a numeric result of a file-system call into words for a message: DescribeFsResult searches
 * one constant table, and FsFailureText wraps its answer in a sentence with the action and the
 * number.
 */
#include "fs_result_codes.h"

#include <array>

#include "vesk32.h"

namespace vesk::tool {
namespace {

struct FsResultText {
  int code;
  const char* meaning;
};

// The texts are the ending of the sentence that FsFailureText begins, so they carry no full stop.
// The array takes its length from the rows, so a row can be added without changing a count.
constexpr std::array kFsResultTexts{
    FsResultText{VESK_FS_CHECK_FAILED, "a CRC or echo check failed on the bus"},
    FsResultText{VESK_FS_NOT_ALLOWED, "the device's family or memory does not allow this (or its ROM is unreadable)"},
    FsResultText{VESK_FS_DAMAGED, "the file system on the device is damaged or unreadable (vesk format makes a new one)"},
    FsResultText{VESK_FS_BUFFER_TOO_SMALL, "the file is larger than the buffer"},
    FsResultText{VESK_FS_NO_FREE_HANDLE, "all four file handles are in use"},
    FsResultText{VESK_FS_NOT_FOUND, "no such file or directory"},
    FsResultText{VESK_FS_EXISTS, "an entry of that name exists already"},
    FsResultText{VESK_FS_HANDLE_NOT_IN_USE, "the file handle is not in use"},
    FsResultText{VESK_FS_WRONG_USE, "the file handle was made for writing"},
    FsResultText{VESK_FS_FULL, "not enough free pages on the device"},
    FsResultText{VESK_FS_WRITE_FAILED, "a write to the device failed after the retries"},
    FsResultText{VESK_FS_HANDLE_FOR_READING, "the file handle was made for reading"},
    FsResultText{VESK_FS_BAD_OPERATION, "the operation or attribute does not apply to this entry"},
    FsResultText{VESK_FS_BAD_NAME, "the name or extension is not allowed (files take extensions 0 to 102)"},
    FsResultText{VESK_FS_READ_ONLY, "the file is read-only (vesk attr PATH -r makes it writable)"},
    FsResultText{VESK_FS_BAD_HANDLE, "the file handle is outside 0 to 3 or not in use"},
    FsResultText{VESK_FS_BUS_FAILED, "the port or the bus failed"},
    FsResultText{VESK_FS_PATH_NOT_FOUND, "the directory does not exist"},
    FsResultText{VESK_FS_NOT_EMPTY, "the directory is not empty"},
    FsResultText{VESK_FS_TOO_DEEP, "directories go at most 10 levels deep"},
    FsResultText{VESK_FS_NO_JOB, "EPROM devices are written only inside a program job"},
    FsResultText{VESK_NO_SESSION, "the session is not valid (the port driver rejected it)"},
};

}  // namespace

// Takes the first row whose code is equal, so two rows with one code would leave the second
// unused. The rows need no order.
std::string DescribeFsResult(int code) {
  for (const FsResultText& entry : kFsResultTexts) {
    if (entry.code == code) return entry.meaning;
  }
  // A code without a row still gives a text with its number, so that reporting one failure does
  // not raise another.
  return "unexpected result " + std::to_string(code);
}

std::string FsFailureText(const std::string& action, int code) {
  return action + " failed (result " + std::to_string(code) + "): " + DescribeFsResult(code);
}

}  // namespace vesk::tool
