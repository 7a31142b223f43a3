// The check a call makes before it takes free pages for a directory: the bitmap copy
// must agree with that directory. A bitmap that calls free a page which a file or
// directory of it still holds would hand that page out, and the new data would be
// laid over the old file without a word.
#pragma once

#include <cstdint>

#include "fs/core/bitmap.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

// Every page of the chain of the directory that starts at `directoryPage`, of the
// chain of each of its files, and of the own chain of each of its sub-directories
// must be in use in `bitmap`, and no page may be reached twice (a loop, or two
// chains sharing a page); otherwise the device is damaged and the call refuses it
// (VESK_FS_DAMAGED) before it writes anything. The check reads every page of those
// chains. It stops at the directory's own files: a sub-directory's files are checked
// when that sub-directory is written. An add file that still grows is followed along
// the links of its raw pages. VESK_OK; read errors of the packet I/O.
//
// `chainPages` receives the pages those chains hold. On a rewritable device they are
// kept as the session's record of the directory (chain_record.h): a later check of
// the same directory in the same session tests the bitmap against the record and
// reads nothing, with the same result (every recorded page must still be in use).
// The walk's chain reads continue the device's read stream from page to page where
// one chain starts on the page after the last one read.
short CheckDirectoryPagesInUse(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                               std::uint8_t directoryPage, const BitmapCopy& bitmap, BitmapCopy& chainPages);

}  // namespace vesk::fs
