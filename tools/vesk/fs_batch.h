// A command over several paths (rm, mkdir, rmdir, attr, cat, get, put -r): each path
// in turn, in one session and on EPROM in one program job. The batch stops at the
// first failure, or with --keep-going notes each failure on standard error and goes
// on. What was done before a failure stays: the caller programs the job (or ends the
// session) either way and then calls ThrowIfFailed, which reports the first failure
// as it was, or with --keep-going how many paths failed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool_failure.h"

namespace vesk::tool {

class PathBatch {
 public:
  explicit PathBatch(bool keepGoing) : keepGoing_(keepGoing) {}

  // Runs the step for one item (named `name` in messages), unless the batch has
  // stopped; false when it has stopped or the step failed.
  bool Run(const std::string& name, const std::function<void()>& step);

  bool stopped() const { return stopped_; }
  const std::vector<std::string>& done() const { return done_; }
  const std::vector<std::string>& failed() const { return failed_; }
  // The items not tried because the batch stopped before them: the caller names them.
  void Skip(const std::string& name) { skipped_.push_back(name); }
  const std::vector<std::string>& skipped() const { return skipped_; }

  void ThrowIfFailed() const;

 private:
  bool keepGoing_;
  bool stopped_ = false;
  std::vector<std::string> done_;
  std::vector<std::string> failed_;
  std::vector<std::string> skipped_;
  std::optional<ToolFailure> first_;
};

}  // namespace vesk::tool
