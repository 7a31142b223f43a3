// Writing to an EPROM device from the tool: every writing command opens a program job
// before its first library call and programs it at its end, so the device changes in
// one pass. On other devices the job does nothing. Under `vesk job ...` the job is
// shown instead of programmed: its pages, and which of them will be relocated.
#pragma once

#include <nlohmann/json.hpp>

#include "fs_device.h"

namespace vesk::tool {

// Set by `vesk job`: the writing commands show their job and program nothing.
void SetJobPreview(bool preview);

class WriteJob {
 public:
  explicit WriteJob(FsDevice& fs);
  // Programs the job (or shows it under `vesk job`, then false: the command has
  // nothing to report), then ends the session so that a change the driver could not
  // save is a failure, not a warning (FsDevice::Finish). Prints a summary unless
  // json; throws a ToolFailure when programming or saving fails (the device then
  // shows the state before or after the job, and the command may simply be run
  // again). On a rewritable device it only ends the session.
  bool Finish(bool json);
  // What the job holds, for --json output.
  nlohmann::json Summary() const;

 private:
  FsDevice& fs_;
  bool open_ = false;
};

}  // namespace vesk::tool
