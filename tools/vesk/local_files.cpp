/*
 * Moves whole files between memory and either the local file system or the standard streams. Both
 * directions test for "-" first and switch that stream to binary, so the bytes pass unchanged.
 * Reading reports oversized content through a flag, which ReadLocalFileForDevice turns into an
 * error. Writing first settles the final path (folder, then link, then file type) and only then
 * replaces the file.
 */
#include "local_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "platform/common/file_access.h"
#include "standard_streams.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

namespace files = vesk::platform::files;
namespace fs = std::filesystem;

LocalInput ReadStandardInput(std::size_t maximum) {
  UseBinaryStandardInput();
  LocalInput input;
  // The extra byte tells a full input from an oversized one: with a maximum of 2048, input that
  // ends at 2048 bytes fits, while a 2049th byte marks it too large.
  input.bytes.resize(maximum + 1);
  std::size_t length = 0;
  while (length < input.bytes.size()) {
    const std::size_t got = std::fread(input.bytes.data() + length, 1, input.bytes.size() - length, stdin);
    // fread gives 0 both at the end of input and on an error; the ferror check after the loop
    // separates the two.
    if (got == 0) break;
    length += got;
  }
  if (std::ferror(stdin)) throw ToolFailure("cannot read standard input: " + std::string(std::strerror(errno)));
  input.bytes.resize(length);
  if (length > maximum) {
    input.tooLarge = true;
    input.bytes.clear();
  }
  return input;
}

// Why a path that is not a regular file cannot be used, in the words of the messages.
std::string NotRegularReason(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory: return "it is a directory";
    case fs::file_type::fifo: return "it is a FIFO (named pipe), not a regular file";
    case fs::file_type::socket: return "it is a socket, not a regular file";
    case fs::file_type::character:
    case fs::file_type::block: return "it is a device, not a regular file";
    default: return "it is not a regular file";
  }
}

}  // namespace

bool IsStandardStream(const std::string& name) { return name == "-"; }

bool IsLocalFolder(const std::string& name) {
  // With an error code the check does not throw: a path that is missing or cannot be examined
  // counts as no folder.
  std::error_code error;
  return fs::is_directory(name, error);
}

std::string LocalInputName(const std::string& name) { return IsStandardStream(name) ? "standard input" : name; }

LocalInput ReadLocalFile(const std::string& name, std::size_t maximum) {
  if (IsStandardStream(name)) return ReadStandardInput(maximum);
  const files::ReadOutcome outcome = files::ReadRegularFile(name, maximum);
  LocalInput input;
  switch (outcome.status) {
    case files::ReadStatus::Read:
      input.bytes.assign(outcome.bytes.begin(), outcome.bytes.end());
      return input;
    case files::ReadStatus::TooLarge:
      input.tooLarge = true;
      return input;
    case files::ReadStatus::Missing:
      throw ToolFailure("cannot read " + name + ": " + std::strerror(ENOENT));
    case files::ReadStatus::NotRegular: {
      std::error_code error;
      // This lookup only picks the wording. If it fails, the type falls to the default case, "it
      // is not a regular file".
      throw ToolFailure("cannot read " + name + ": " + NotRegularReason(fs::status(name, error).type()));
    }
    case files::ReadStatus::Failed:
      break;
  }
  throw ToolFailure("cannot read " + name + ": it " + outcome.problem);
}

std::vector<std::uint8_t> ReadLocalFileForDevice(const std::string& name, std::size_t maximum) {
  LocalInput input = ReadLocalFile(name, maximum);
  if (input.tooLarge) {
    throw ToolFailure(LocalInputName(name) + ": too large for the device (a file on a device holds at most " +
                      std::to_string(maximum) + " bytes)");
  }
  // A member of a local is not moved implicitly on return; without std::move the whole content
  // would be copied.
  return std::move(input.bytes);
}

std::string WriteLocalFile(const std::string& name, const std::vector<std::uint8_t>& bytes,
                           const std::string& nameInFolder) {
  if (IsStandardStream(name)) {
    UseBinaryStandardOutput();
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) throw ToolFailure("cannot write to standard output: " + std::string(std::strerror(errno)));
    return name;
  }
  std::error_code error;
  fs::path target = name;
  // is_directory follows links, so a link to a folder also receives the file inside that folder.
  // The link check comes after this step and therefore covers an entry of that name within the
  // folder too.
  if (fs::is_directory(target, error)) target /= nameInFolder;
  // Write through a link to the file it names, as cp does, instead of replacing the
  // link by a file.
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error) throw ToolFailure("cannot write " + target.string() + ": " + error.message());
    target = resolved;
  }
  const fs::file_status status = fs::status(target, error);
  // A target that does not exist yet passes, and is created by the replacement below.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw ToolFailure("cannot write " + target.string() + ": " + NotRegularReason(status.type()));
  }
  std::string problem;
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!files::ReplaceWholeFile(target.string(), content, &problem)) throw ToolFailure(problem);
  return target.string();
}

}  // namespace vesk::tool
