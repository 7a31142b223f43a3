// The errno that a file operation of the mount answers for a result of the
// library's file calls. Results that name no condition a program can act on
// (damage, a failed read or write, a device that does not answer) are EIO, and
// the library's result goes to the log.
#pragma once

#include <string>

namespace vesk::tool::mount {

// A negative errno for a negative file-system result; what failed is logged with
// the result when the result is EIO.
int ErrorFor(short result, const std::string& action);

}  // namespace vesk::tool::mount
