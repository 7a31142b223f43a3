/*
 * Offers one input in three forms and turns whichever was given into bytes. AddDataOptions
 * registers the options and keeps their pointers in the DataInput; after parsing, ReadDataInput
 * uses them to see which was given, then checks size and emptiness. The DataInput must outlive the
 * parse, since CLI11 writes into its strings.
 */
#include "data_input.h"

#include "local_files.h"
#include "text_parsing.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

std::string InputName(const DataInput& input) {
  if (input.fileOption->count() > 0) return LocalInputName(input.file);
  return input.textOption->count() > 0 ? "--text" : "DATA";
}

}  // namespace

void AddDataOptions(CLI::App& command, DataInput& input, const std::string& hexExample) {
  input.hexOption = command.add_option("DATA", input.hex, "the bytes in hex, such as " + hexExample)->type_name("HEX");
  input.textOption = command.add_option("--text", input.text, "the bytes of this text instead of DATA")->type_name("TEXT");
  input.fileOption =
      command.add_option("--file", input.file, "the bytes of this file instead of DATA (- for standard input)")
          ->type_name("PATH");
  // CLI11 applies an exclusion in both directions, so these two statements cover all three pairs.
  input.hexOption->excludes(input.textOption)->excludes(input.fileOption);
  input.textOption->excludes(input.fileOption);
}

std::vector<std::uint8_t> ReadDataInput(const DataInput& input, std::size_t maximum, const std::string& command,
                                        bool emptyAllowed) {
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  // The count tells whether an option was given; testing the string would take --text "" for no
  // input at all.
  if (input.fileOption->count() > 0) {
    LocalInput local = ReadLocalFile(input.file, maximum);
    tooLarge = local.tooLarge;
    bytes = std::move(local.bytes);
  } else if (input.textOption->count() > 0) {
    bytes.assign(input.text.begin(), input.text.end());
  } else if (input.hexOption->count() > 0) {
    bytes = ParseHexBytes(input.hex, "DATA");
  } else {
    throw UsageFailure(command + " needs DATA (hex), --text or --file");
  }
  const std::string name = InputName(input);
  const bool fromFile = input.fileOption->count() > 0;
  // A file reports its excess through tooLarge; text and hex are caught by their size, such as 30
  // bytes against a maximum of 29.
  if (tooLarge || bytes.size() > maximum) {
    throw UsageFailure(name + " holds more than " + std::to_string(maximum) + " bytes, the most " + command +
                       " takes at once");
  }
  if (bytes.empty() && (fromFile || !emptyAllowed)) throw UsageFailure(name + " holds no bytes: nothing to write");
  return bytes;
}

}  // namespace vesk::tool
