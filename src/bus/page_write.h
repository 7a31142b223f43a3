// The library's own packet write to the rewritable memory of the current device,
// installed for drivers without LkWritePacket. Each page image is written into the
// device's scratchpad and verified, then copied into memory with the wait its
// memory kind needs:
//
//   kind  scratchpad write             verification            copy, completion
//   1     0x0F TA1 TA2 image           read back (0xAA)        0x55 TA1 TA2 E; byte's high nibble 0
//   5     0x0F TA1 image               read back (0xAA TA1)    0x55 0xA5; level 1 for 15 ms; page compared
//   6     as 1                         as 1                    0x5A TA1 TA2 E; high nibble 0xA or 0x5
//   7     0x0F TA1 TA2 32 bytes, CRC   CRC-16 and echo         0x55 TA1 TA2 0x1F; level 1 for 5 ms; 0xA/0x5
//   8     as 7                         as 7                    0x55 TA1 TA2 0x1F, 4 reads; 0xA/0x5
//   10    erase (0xC3), then as 7      as 7                    as 8
//
// E is the image's ending offset n - 1. Kinds 7, 8 and 10 rewrite the whole page
// (bytes beyond the image become 0xFF); kinds 1, 5 and 6 copy only the image's
// bytes and keep the rest of the page. EPROM kinds are never written here: they are
// programmed (programming.h).
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

// Writes one page image of n bytes (1..32) into the scratchpad and verifies it.
// 1; -200 no block; -9 family unknown, ROM unreadable or a kind not written
// through a scratchpad; -4 selection failed, read-back differs or the kind-10
// erase failed; -7 CRC or echo wrong; a negative block-exchange result as it is.
// The port's running CRC-16 is left as it was.
short WriteScratchpad(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* image,
                      std::uint8_t page, std::uint8_t n);
// Copies the scratchpad into the page. 1; -200; -9 as above; -4 an authorisation
// byte did not come back; -7 completion byte wrong, or the page read after a
// kind-5 copy differs; a negative block-exchange result as it is.
short CopyScratchpad(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page, std::uint8_t n);

namespace generic {

// Writes a packet of L data bytes (0..508) from the page on. Returns L. Failures:
// -200 no block, invalid session or null data (with L above 0); -1 port not
// ready; -6 L outside 0..508, a negative page, or a packet that would run past
// the last page; -9 device check failed or an EPROM kind; then the first failing
// result of WriteScratchpad or CopyScratchpad (the pages before it stay written).
// Every refusal comes before any bus traffic.
short VESK_API WritePacket(int session, unsigned char* stateBuffer, short page, unsigned char* data,
                           short length);

}  // namespace generic
}  // namespace vesk
