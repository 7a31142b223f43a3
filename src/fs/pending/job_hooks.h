// Where the file system consults the open program job. A job collects
// the writes to an EPROM device in the job area of the StateBuffer; it is consulted
// only while it is open for the port's current device, so a search that makes
// another device current neither shows nor changes the job's pending pages there.
#pragma once

#include <cstdint>

#include "fs/pending/page_image.h"

namespace vesk::fs {

enum class JobRead {
  kNotPending,  // the device (or the cache) holds the page
  kServed,      // the job's pending packet is in the output
  kRedirected,  // the job redirects the page: the page variable names the target
};

// The pending packet of the page (statuses 1 and 4), or the target of a pending
// redirection. `length` receives the packet length.
JobRead JobReadPacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t& page, std::uint8_t* dataOut,
                      std::uint8_t& length);
// The image of a pending page as it will be programmed (a packet or an add-file
// page), or the target of a pending redirection.
JobRead JobReadImage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t& page, PageImage& image);
// True when the open job took the packet write instead of the device.
bool JobTakesPacketWrite(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                         const std::uint8_t* data, std::uint8_t length);
// The job's bitmap, when a job is open (32 bytes copied out).
bool JobBitmap(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* bitmapOut);
// True when the open job took the bitmap. Pages the bitmap frees lose their pending
// entries (unless the programmer has begun them); pages that were in use on the
// device when the job was made, and the targets of pending redirections, stay in use
// whatever the bitmap says.
bool JobTakesBitmap(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bitmap);
// Releasing a page inside the job: a pending packet that the programmer has not begun
// is dropped. True when the page may also be freed in the bitmap copy: it was free
// on the device when the job was made (a programmed page never becomes free). The
// target of a pending redirection is never released: it holds the content of the
// page redirected to it (a pass that failed part way leaves such relocations in the
// job, and the next pass completes them).
bool JobReleasesPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page);

}  // namespace vesk::fs
