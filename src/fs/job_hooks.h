// Where the file system consults an open program job. Program jobs collect the
// writes to an EPROM device in the job area of the StateBuffer; until they are
// built, every hook answers "no job": reads go to the cache and the device,
// writes to the device, and the EPROM bitmap paths behave as without a job.
#pragma once

#include <cstdint>
#include <optional>

namespace vesk::fs {

// The job's pending packet for the page, when the job holds one: its length, the
// data copied out. None: no job, or nothing pending for the page.
std::optional<std::uint8_t> JobPendingPacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                                             std::uint8_t* dataOut);
// True when the open job took the packet write instead of the device.
bool JobTakesPacketWrite(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                         const std::uint8_t* data, std::uint8_t length);
// The job's bitmap, when a job is open (32 bytes copied out).
bool JobBitmap(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* bitmapOut);
// True when the open job took the bitmap.
bool JobTakesBitmap(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bitmap);
// True when the job may release the page: it was written in this job and not yet
// programmed (the job then drops its pending write).
bool JobReleasesPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page);

}  // namespace vesk::fs
