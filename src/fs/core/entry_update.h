// Rewriting one directory entry in place: the attribute flag, or a new name and
// extension. Both read the entry's packet, check its form and that the slot still
// holds the entry, change it and write the packet back with retries.
#pragma once

#include <cstdint>
#include <functional>

#include "fs/core/fs_layout.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

// `record` as FindEntry filled it; `change` edits the 7-byte slot. VESK_OK;
// VESK_FS_DAMAGED when the packet is not a directory packet or the slot no longer
// holds the entry; read and write errors.
short UpdateEntry(std::int32_t session, std::uint8_t* stateBuffer, HandleRecord record,
                  const std::function<void(std::uint8_t* slot)>& change);

}  // namespace vesk::fs
