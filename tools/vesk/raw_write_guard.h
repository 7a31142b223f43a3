// The guard of the raw writes (vesk packet write, vesk program): on a device with a
// file system they refuse a page the file system uses (the root, the bitmap, a
// directory's or a file's page), naming its owner, unless --force; free pages, and
// every page of a device without a file system, are written as asked. On EPROM,
// status memory holds the file system's bitmap and redirections: a raw write there
// is refused as a whole on a device with a file system.
#pragma once

#include "bus_session.h"
#include "device_choice.h"

namespace vesk::tool {

enum class RawArea { Data, Status };

// Throws a ToolFailure when the pages first..last (of data memory) or the status
// memory hold what the device's file system uses and `force` is not set. The device
// is the current one of the session.
void GuardRawWrite(BusSession& session, const ChosenDevice& device, RawArea area, int firstPage, int lastPage,
                   bool force);

}  // namespace vesk::tool
