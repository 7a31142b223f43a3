// The one way a command reports that it could not do its work: a message for the
// user and the process's exit code. main() prints the message on stderr.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vesk::tool {

// Exit codes of the tool.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the operation failed (bus, device, driver, settings)
constexpr int kExitUsage = 2;    // the command line is wrong

// The library's result behind a failure, for the JSON form of the error.
struct LibraryResult {
  int code = 0;
  std::string name;  // as in vesk32.h: "VESK_FS_FULL"
};

class ToolFailure : public std::runtime_error {
 public:
  explicit ToolFailure(const std::string& message, int exitCode = kExitFailure)
      : std::runtime_error(message), exitCode_(exitCode) {}
  ToolFailure(const std::string& message, LibraryResult result)
      : std::runtime_error(message), exitCode_(kExitFailure), result_(std::move(result)) {}
  int exitCode() const { return exitCode_; }
  const std::optional<LibraryResult>& result() const { return result_; }

 private:
  int exitCode_;
  std::optional<LibraryResult> result_;
};

// A command-line value that cannot be used.
inline ToolFailure UsageFailure(const std::string& message) { return ToolFailure(message, kExitUsage); }

}  // namespace vesk::tool
