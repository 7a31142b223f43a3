/*
 * Settles a bounded read into one outcome: a read error is reported ahead of the size check, and
 * bytes are handed over only on success.
 */
#include "platform/common/read_outcome.h"

namespace vesk::platform::files::detail {

void SettleRead(ReadOutcome& outcome, std::string content, std::size_t used, const std::string& failure) {
  if (!failure.empty()) {
    outcome.problem = "cannot be read: " + failure;
  } else if (used == content.size()) {
    outcome.problem = "changed while it was read";
  } else {
    content.resize(used);
    outcome.status = ReadStatus::Read;
    outcome.bytes = std::move(content);
  }
}

}  // namespace vesk::platform::files::detail
