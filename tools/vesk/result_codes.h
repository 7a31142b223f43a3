// Names and meanings of the library's results, for the messages of the tool.
//
// One number means one thing within each of the library's two result groups: the
// bus layer (sessions, search, selection, memory, families) and the file system
// with program jobs. Each group has its own table; -200 is in both.
#pragma once

#include <string>

#include "tool_failure.h"

namespace vesk::tool {

enum class ResultGroup { Bus, FileSystem };

// The result's name in vesk32.h ("VESK_BUS_DEVICE_FAILED"), or "result <code>" for
// a number the group does not define.
std::string ResultName(int code, ResultGroup group = ResultGroup::Bus);

// One sentence of what the result means to the user ("a device read or write
// failed: ..."); a number the group does not define says so.
std::string DescribeResult(int code, ResultGroup group = ResultGroup::Bus);

// "<action> failed (<NAME>, result <code>): <meaning>", the message of a failed call.
std::string FailureText(const std::string& action, int code, ResultGroup group = ResultGroup::Bus);
// The failure with that message, carrying the result (for --json errors).
ToolFailure ResultFailure(const std::string& action, int code, ResultGroup group = ResultGroup::Bus);
// A failure with a message of the caller's own ("no file /X.1") behind a result.
ToolFailure MessageWithResult(const std::string& message, int code, ResultGroup group = ResultGroup::FileSystem);

}  // namespace vesk::tool
