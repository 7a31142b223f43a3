// The pages of an add file inside the open program job (docs/fs-format.md, "Add
// files"): single bytes stored at their positions, and pages marked to be completed
// as one-page packets when the file is terminated.
#pragma once

#include <cstdint>

#include "fs/core/fs_layout.h"

namespace vesk::fs {

// Positions of an add-file page.
using device_layout::kAddFileFirstPosition;
using device_layout::kAddFileLastDataPosition;
using device_layout::kAddFileLink;
using device_layout::kNoLink;

// Stores one byte of an add-file page in the job: with `andWith` set, ANDed into what
// the position holds. VESK_OK; VESK_NO_SESSION; VESK_FS_NO_JOB without a job for the
// current device; VESK_FS_BAD_OPERATION for a position outside 1..29;
// VESK_FS_ADD_FILE_CLOSED for a page whose entry holds a packet or a redirection
// (an add-file byte cannot go into a packet); VESK_FS_CHECK_FAILED when the page
// cannot be read.
short WriteAddFileByte(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page, std::uint8_t position,
                       std::uint8_t value, bool andWith);

// Marks the page to be completed as a packet of 29 bytes from its raw bytes (or from
// the bytes already pending for it). VESK_OK; VESK_NONE when the page's entry holds
// something else; VESK_FS_NO_JOB.
short PrepareTerminatedPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                            const std::uint8_t* raw);

}  // namespace vesk::fs
