// The bytes a writing command takes: hex digits on the command line (DATA), the
// bytes of a text (--text T), or the contents of a file (--file PATH, "-" for
// standard input). Exactly one of the three.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vesk::tool {

struct DataInput {
  std::string hex;
  std::string text;
  std::string file;
  CLI::Option* hexOption = nullptr;
  CLI::Option* textOption = nullptr;
  CLI::Option* fileOption = nullptr;
};

// Adds DATA, --text and --file to the command; `hexExample` is shown in the help.
void AddDataOptions(CLI::App& command, DataInput& input, const std::string& hexExample);

// The bytes, read and checked: at most `maximum`, and at least one unless
// emptyAllowed (an empty packet is a packet; an empty file is always refused, as it
// is more likely a mistake than a wish). Throws a usage failure that names the input
// (bad hex, an empty or too long input), or a failure when a file cannot be read.
// Nothing is sent to any device before this returns.
std::vector<std::uint8_t> ReadDataInput(const DataInput& input, std::size_t maximum, const std::string& command,
                                        bool emptyAllowed);

}  // namespace vesk::tool
