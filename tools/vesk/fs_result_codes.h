// Texts for the negative results of the library's file-system calls (their numbers
// mean other things than the bus layer's).
#pragma once

#include <string>

namespace vesk::tool {

std::string DescribeFsResult(int code);
// "<action> failed (result <code>): <meaning>".
std::string FsFailureText(const std::string& action, int code);

}  // namespace vesk::tool
