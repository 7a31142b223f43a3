#include "data_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "standard_streams.h"
#include "text_parsing.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

// Reads at most maximum + 1 bytes, so that a longer input is known as such without
// reading all of it.
std::vector<std::uint8_t> ReadLimited(std::FILE* stream, std::size_t maximum) {
  std::vector<std::uint8_t> bytes(maximum + 1);
  std::size_t length = 0;
  while (length < bytes.size()) {
    const std::size_t got = std::fread(bytes.data() + length, 1, bytes.size() - length, stream);
    if (got == 0) break;
    length += got;
  }
  bytes.resize(length);
  return bytes;
}

std::vector<std::uint8_t> ReadFileInput(const std::string& path, std::size_t maximum) {
  if (path == "-") {
    UseBinaryStandardInput();
    std::vector<std::uint8_t> bytes = ReadLimited(stdin, maximum);
    if (std::ferror(stdin)) throw ToolFailure("cannot read standard input: " + std::string(std::strerror(errno)));
    return bytes;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw ToolFailure("cannot read " + path + ": it is a directory");
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) throw ToolFailure("cannot read " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes = ReadLimited(stream, maximum);
  const bool failed = std::ferror(stream) != 0;
  const int readError = errno;
  std::fclose(stream);
  if (failed) throw ToolFailure("cannot read " + path + ": " + std::strerror(readError));
  return bytes;
}

std::string InputName(const DataInput& input) {
  if (input.fileOption->count() > 0) return input.file == "-" ? "standard input" : input.file;
  return input.textOption->count() > 0 ? "--text" : "DATA";
}

}  // namespace

void AddDataOptions(CLI::App& command, DataInput& input, const std::string& hexExample) {
  input.hexOption = command.add_option("DATA", input.hex, "the bytes in hex, such as " + hexExample)->type_name("HEX");
  input.textOption = command.add_option("--text", input.text, "the bytes of this text instead of DATA")->type_name("TEXT");
  input.fileOption =
      command.add_option("--file", input.file, "the bytes of this file instead of DATA (- for standard input)")
          ->type_name("PATH");
  input.hexOption->excludes(input.textOption)->excludes(input.fileOption);
  input.textOption->excludes(input.fileOption);
}

std::vector<std::uint8_t> ReadDataInput(const DataInput& input, std::size_t maximum, const std::string& command,
                                        bool emptyAllowed) {
  std::vector<std::uint8_t> bytes;
  if (input.fileOption->count() > 0) {
    bytes = ReadFileInput(input.file, maximum);
  } else if (input.textOption->count() > 0) {
    bytes.assign(input.text.begin(), input.text.end());
  } else if (input.hexOption->count() > 0) {
    bytes = ParseHexBytes(input.hex, "DATA");
  } else {
    throw UsageFailure(command + " needs DATA (hex), --text or --file");
  }
  const std::string name = InputName(input);
  const bool fromFile = input.fileOption->count() > 0;
  if (bytes.empty() && (fromFile || !emptyAllowed)) throw UsageFailure(name + " holds no bytes: nothing to write");
  if (bytes.size() > maximum) {
    throw UsageFailure(name + " holds more than " + std::to_string(maximum) + " bytes, the most " + command +
                       " takes at once");
  }
  return bytes;
}

}  // namespace vesk::tool
