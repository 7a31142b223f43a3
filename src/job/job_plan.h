// The decisions of a program pass, all taken from the device view before the first
// pulse and written into the job's page entries, so that a pass cut off anywhere
// can be run again from the same StateBuffer:
//
//  - a packet for a page that the device redirects goes to the page the redirection
//    chain ends at;
//  - a packet for a page that was in use when the job was made, or that is
//    protected, is relocated: the lowest eligible free page takes the packet
//    (status 1) and the page gets a pending redirection to it (status 2);
//  - eligible targets are free on the device, free in the job's own bitmap, have no
//    entry, are neither redirected nor protected, their redirection is not
//    protected and no unfinished redirection names them; among them the lowest whose
//    redirection can be programmed over blank pages only is taken; each target
//    chosen is marked in the job bitmap.
//
//  - every new redirection of a page in use gets its commit rank (commit_order.h):
//    directory pages that gain entries commit before those that lose entries, so
//    that a job over several directories never shows a moved file in neither place.
//
// Planning programs nothing; when targets run out it fails before any change
// (VESK_FS_FULL), and an entry that cannot be carried out fails it with
// VESK_FS_CANNOT_PROGRAM.
#pragma once

#include <cstdint>

#include "dispatch/state_buffer.h"
#include "job/commit_order.h"
#include "job/device_view.h"

namespace vesk::job {

// Plans the job in `area` against `view`; on success the entries and the job bitmap
// hold the plan. On failure the job area is left as it was. `read` gives the old
// packets of directory pages to rank.
short PlanJob(const JobArea& area, const DeviceView& view, const PageReader& read);

// The relocation target for `page`: the lowest eligible page that holds every bit
// the page's redirection byte has programmed already and that the byte can reach over
// blank pages alone (redirection_path.h); where no page allows that, the lowest
// eligible one that holds those bits. 0 when there is none.
std::uint8_t FindTarget(const JobArea& area, const DeviceView& view, unsigned page);

// True when `page` holds nothing and nothing in the job or on the device is about to
// put anything there: a value of a redirection byte on its way may name it.
bool BlankForGood(const JobArea& area, const DeviceView& view, unsigned page);

// Gives `page`'s packet to a new target: the target gets status 1 with the packet and
// is marked in the job bitmap, the page status 2 with the rank kData (a planner that
// knows better ranks it afterwards). VESK_OK; VESK_FS_FULL;
// VESK_FS_CANNOT_PROGRAM when the page's redirection is protected.
short Relocate(const JobArea& area, const DeviceView& view, unsigned page);

}  // namespace vesk::job
