// What a user without access to a serial device can do about it (POSIX): the
// advice that follows "Permission denied" when the driver cannot open the device.
#pragma once

#include <string>

namespace vser {

// "; the device belongs to the group G: join it with ..." for a device owned by
// a group other than root's, advice to give it one otherwise; empty when the
// device cannot be examined.
std::string AccessAdvice(const std::string& device);

}  // namespace vser
