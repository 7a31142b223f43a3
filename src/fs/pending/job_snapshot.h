// A copy of the job's bitmap and page entries, so that a file operation that fails
// half-way can take back what it had already put into the job.
#pragma once

#include <cstring>
#include <vector>

#include "dispatch/state_buffer.h"
#include "fs/pending/job_area.h"

namespace vesk::fs {

class JobSnapshot {
 public:
  explicit JobSnapshot(const JobArea& area) : area_(area) {
    if (area_) saved_.assign(area_.jobBitmap(), area_.bytes() + layout::kJobAreaSize);
  }
  void Restore() const {
    if (area_) std::memcpy(area_.jobBitmap(), saved_.data(), saved_.size());
  }

 private:
  JobArea area_;
  std::vector<std::uint8_t> saved_;
};

}  // namespace vesk::fs
