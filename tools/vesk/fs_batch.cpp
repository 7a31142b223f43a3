/*
 * Runs a command's paths one by one and sorts each name into done, failed or skipped. The first
 * failure is kept, and ThrowIfFailed turns it into the command's final error once the caller has
 * finished its work. Only a ToolFailure is collected; other exceptions leave Run at once.
 */
#include "fs_batch.h"

#include <iostream>

namespace vesk::tool {

bool PathBatch::Run(const std::string& name, const std::function<void()>& step) {
  if (stopped_) {
    skipped_.push_back(name);
    return false;
  }
  try {
    step();
  } catch (const ToolFailure& failure) {
    // A command line that is wrong is wrong for every path: it ends the batch.
    if (failure.exitCode() == kExitUsage) throw;
    failed_.push_back(name);
    if (!first_) first_ = failure;
    if (keepGoing_) {
      std::cerr << "vesk: " << failure.what() << '\n';
    } else {
      stopped_ = true;
    }
    return false;
  }
  done_.push_back(name);
  return true;
}

void PathBatch::ThrowIfFailed() const {
  if (!first_) return;
  std::string tail;
  if (!skipped_.empty()) {
    tail = " (not done: ";
    for (std::size_t i = 0; i < skipped_.size(); ++i) tail += (i == 0 ? "" : ", ") + skipped_[i];
    tail += ")";
  }
  if (!keepGoing_) {
    if (tail.empty()) throw *first_;
    // Adding the skipped names needs a new failure, so the first one's result, or else its exit
    // code, is carried over.
    if (first_->result()) throw ToolFailure(std::string(first_->what()) + tail, *first_->result());
    throw ToolFailure(std::string(first_->what()) + tail, first_->exitCode());
  }
  // With 3 done and 2 failed the message starts with 2 of 5 failed.
  const std::size_t total = done_.size() + failed_.size();
  throw ToolFailure(std::to_string(failed_.size()) + " of " + std::to_string(total) + " failed: " + [&] {
    std::string names;
    for (std::size_t i = 0; i < failed_.size(); ++i) names += (i == 0 ? "" : ", ") + failed_[i];
    return names;
  }());
}

}  // namespace vesk::tool
