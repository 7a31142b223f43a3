// The order in which a program pass makes a job's directory changes visible.
//
// The format gives every changed directory page a commit of its own (its redirection
// byte), so a job that changes several directories cannot show them all at once. The
// planner therefore ranks every redirection of a page that was in use before the job
// by what its new packet does to the entries the page reaches, and the pass commits
// the ranks in this order:
//
//   kData        redirections of pages new to the job, and pages that are no
//                directory packet: nothing names them yet, or they carry file data
//   kGains       directory pages that gain entries (or only change some in place)
//   kExchanges   directory pages that gain some entries and lose others
//   kLosses      directory pages that lose entries (a delete, the old place of a move,
//                a packet unlinked from the chain)
//
// An entry is known by its start page, which a file keeps when it is moved or
// renamed. With this order a cut leaves a moved file in its old place, its new place
// or both, never in neither; a created file absent or complete; a deleted one present
// or gone. Only a job that moves entries both ways between two directory pages
// (each page gains one and loses another) can show one of them in neither place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dispatch/state_buffer.h"
#include "fs/pending/job_area.h"
#include "fs/pending/page_image.h"
#include "job/device_view.h"

namespace vesk::job {

enum class CommitRank : std::uint8_t { kData = 0, kGains = 1, kExchanges = 2, kLosses = 3 };

// A redirection entry keeps its rank in data byte 1 (data byte 0 is the target), so
// that a pass run again from the same StateBuffer keeps the order of the first.
CommitRank RankOf(const PageEntry& redirection);
void SetRank(const PageEntry& redirection, CommitRank rank);

// Reads data page `page` as the device holds it, no redirection followed.
// VESK_OK or the read's failure.
using PageReader = std::function<short(unsigned page, fs::PageImage& image)>;

// Ranks the redirections of `planned` that `earlier` (the entries before planning)
// did not hold yet. Pages reached only through packets of the job are read from the
// job; the old packet of each ranked page is read from the device with `read`, and
// only when the job has more than one directory page to commit. VESK_OK or the
// failing read's result.
short RankNewRedirections(const JobArea& planned, const std::vector<bool>& earlier, const DeviceView& view,
                          const PageReader& read);

}  // namespace vesk::job
