// Texts for the negative results of the library's bus-layer operations.
#pragma once

#include <string>

namespace vesk::tool {

// What a negative bus-layer result means, in a few words ("a device read or write
// failed"). Unknown codes get a text that names the number.
std::string DescribeResult(int code);

// "<action> failed (result <code>): <meaning>", the message of a failed call.
std::string FailureText(const std::string& action, int code);

}  // namespace vesk::tool
