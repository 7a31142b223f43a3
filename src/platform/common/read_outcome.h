// What both platforms' file layers conclude from a bounded read (file_access.h).
#pragma once

#include <string>

#include "platform/common/file_access.h"

namespace vesk::platform::files::detail {

// `content` had room for one byte more than the file held when it was opened, and
// `used` bytes of it were read; `failure` is the read error's text (empty: none).
// A file that filled the extra byte grew while it was read and is refused whole.
void SettleRead(ReadOutcome& outcome, std::string content, std::size_t used, const std::string& failure);

}  // namespace vesk::platform::files::detail
