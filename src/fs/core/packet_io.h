// The routines through which the whole file system reaches the current device: the
// packet of one page read and written through the program job, the page cache and
// the exported bus forwarders (never the bus routines themselves), redirections
// followed; a whole page image; and the page where the port's current directory
// starts.
#pragma once

#include <cstdint>

namespace vesk::fs {

// Page of the current directory's first packet (0 for the root). When the port's
// current device is not the device the directory path was built on, the port is
// back in the root of the new device. VESK_NO_SESSION without a block; 0 when the
// ROM number cannot be read.
short CurrentDirPage(std::int32_t session, std::uint8_t* stateBuffer);

// Reads the packet (kind kCachePacket) or the 8-byte status page (kCacheStatusPage)
// of `page` into `data` (29 bytes). `page` becomes the page finally read after
// redirections. Length 0..29 (8 for a status page); VESK_NO_SESSION, VESK_FS_NOT_ALLOWED
// (ROM unreadable), VESK_FS_CHECK_FAILED (CRC or echo), VESK_FS_DAMAGED (read failed
// or a redirection that does not resolve), VESK_FS_BUS_FAILED.
// A cached image serves the read when it was stored in the port's current session,
// or, inside a ReadOnlyCall (read_only_call.h), in any session within its eight
// seconds. Otherwise the device is read; when it answers other than an image of an
// earlier session said, the bus changed between the sessions and every image the
// port cached in earlier sessions is dropped.
short ReadPagePacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t kind,
                     std::uint8_t& page);
// ReadPagePacket of a packet (kCachePacket) after which the reader will ask for
// `following` more pages (bus/read_ahead.h): the packet fills its page, so the read
// clocks the whole page. With `guessNext` the reader expects them to be page + 1,
// page + 2, ... in turn, as continuations of the device's read stream (a chain it
// expects to run on), and the read plans those up to the first one that the
// program job or the page cache would serve, at most a block's worth, for the
// packet read to clock ahead: the bus then sees what page-by-page reads would
// clock. following 0: nothing follows, and a short packet may be read short.
// Results as ReadPagePacket.
short ReadPagePacketAhead(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page,
                          unsigned following, bool guessNext);
// Reads `count` consecutive 8-byte status pages of an EPROM device of kind 3 or 4
// from `first` on into `out`, in one access (bus/status_stream.h), trying again
// while the access fails; served from the cache instead when every page is there from
// the port's current session, and stored in it otherwise. 8 × count;
// VESK_NO_SESSION, VESK_FS_NOT_ALLOWED (ROM unreadable), VESK_FS_CHECK_FAILED,
// VESK_FS_DAMAGED (the read failed, or pages beyond the device), VESK_FS_BUS_FAILED.
short ReadStatusPages(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                      std::uint8_t* out);
// Writes a packet of `length` (0..29) data bytes to `page`. VESK_OK;
// VESK_FS_WRITE_FAILED (also for a length above 29, before any traffic),
// VESK_NO_SESSION, VESK_FS_NOT_ALLOWED, VESK_FS_CHECK_FAILED, VESK_FS_BUS_FAILED.
// A failed write forgets the page's cache entry, so that the next read asks the
// device what the page now holds. Every write, before it goes out, drops the
// session's records of directory chains that hold the page (chain_record.h).
short WritePagePacket(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* data, std::uint8_t page,
                      std::uint8_t length);
// Reads the whole image of a data page into `image` (40 bytes): 32 bytes, or 40 for
// the kinds that deliver 8 extra bytes with a page. Byte count; VESK_NO_SESSION,
// VESK_FS_NOT_ALLOWED, VESK_FS_DAMAGED, VESK_FS_CHECK_FAILED, VESK_FS_BUS_FAILED.
// Never cached.
short ReadRawPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* image, std::uint8_t page);

// LkExtendedReadPage of data page `page` into `image` (40 bytes), called again
// while it answers VESK_BUS_DEVICE_FAILED (a selection, CRC or echo that failed
// on the line), up to 4 calls: the last call's result, in the bus layer's codes.
short ReadDataPageRetrying(std::int32_t session, std::uint8_t* stateBuffer, short page, std::uint8_t* image);

// The retry rules of the file system: a read again while it reports
// VESK_FS_DAMAGED, up to 4 calls; a write again while VESK_FS_WRITE_FAILED, up to 6.
short ReadPacketRetrying(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page);
short WritePacketRetrying(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* data,
                          std::uint8_t page, std::uint8_t length);

}  // namespace vesk::fs
