// What the check before an allocation found in a directory, kept for the rest of the
// session: the set of pages that the directory's own chain, its files' chains and its
// sub-directories' own chains hold (directory_pages.h). A later allocation in the
// same directory within the same session then checks the bitmap against this set
// instead of walking every chain again on the bus.
//
// A record holds under the page cache's rules (page_cache.h): it belongs to the port
// and session it was made in, serves for eight seconds after it was stored, and goes
// with the rest of the cache whenever the cache is emptied. Within those bounds only
// this library changes the device, and every change that can link a page into one of
// the recorded chains rewrites a page that the record already holds (the directory
// page that takes an entry, the chain page whose pointer changes); so a packet write
// to a recorded page drops the record, and the directory writer stores it again with
// the pages it has just linked in. Rewritable devices only: on EPROM the program job
// serves the reads and the pages change only when the job runs.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "fs/core/bitmap.h"

namespace vesk::fs {

// The recorded pages of the directory that starts at `directoryPage` on the
// session's current device `rom`, when a record of this port and session is fresh.
bool FindChainRecord(std::int32_t session, const RomNumber& rom, std::uint8_t directoryPage, BitmapCopy& pages);
// Stores (or replaces) the record of the directory; the oldest record gives way when
// the table is full.
void StoreChainRecord(std::int32_t session, const RomNumber& rom, std::uint8_t directoryPage, const BitmapCopy& pages);
// Drops every record of the device that holds `page`: the page is about to be
// rewritten, and what it links to may change.
void ForgetChainRecordsHolding(const RomNumber& rom, std::uint8_t page);
// Drops every record (with the page cache: ResetPageCache).
void ResetChainRecords();

}  // namespace vesk::fs
