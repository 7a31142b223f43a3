// Sizes shared by the job code: the ROM number of the job device and the 32-byte
// page bitmaps of the job area.
#pragma once

#include <cstddef>

#include "dispatch/state_buffer.h"

namespace vesk::job {

inline constexpr std::size_t kRomBytes = 8;
inline constexpr std::size_t kBitmapBytes = 32;
inline constexpr unsigned kPages = 256;
static_assert(layout::kJobDevice + kRomBytes == layout::kJobBitmap);
static_assert(layout::kJobBitmap + kBitmapBytes == layout::kCreationBitmap);
static_assert(layout::kCreationBitmap + kBitmapBytes == layout::kPageEntries);
static_assert(layout::kPageEntryCount == kPages);

}  // namespace vesk::job
