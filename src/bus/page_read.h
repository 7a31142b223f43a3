// The library's own page reads of the current device's memory, installed for
// drivers without LkExtendedReadPage or LkReadPacket.
//
// Pages are 32 bytes (page p at address p × 32), status pages 8 bytes (status page
// s at s × 8); addresses go to the device low byte first. Each memory kind reads
// with its own command and checks (echoed address, CRC-8 or CRC-16, redirection
// byte), as family/memory_protocol.h tables them; page_read.cpp holds the page
// read, packet_read.cpp the packet read (stream, frame checks, packet_assembler.h).
//
// A packet begins at byte 0 of its first page: a length byte L (255: the next byte
// is added), L data bytes, then the one's complement of the CRC-16 of the length
// and data started from the first page number, low byte first. It runs on over the
// following pages, which the device streams without a new command.
#pragma once

#include <cstdint>

#include "dispatch/vesk32.h"

namespace vesk {

inline constexpr short kMaxPacketLength = VESK_MAX_PACKET;

namespace generic {

// Reads one data page (mode 0) or status page (mode 1). Returns the number of data
// bytes placed in the buffer: 8 (status pages, kind 9), 32 (kind 8) or 40 (kinds 6
// and 10); 32 for data pages of kinds 2, 3 and 4, which also write buffer byte 32
// (the replacement page of a redirected kind 3 or 4 page, else 0), so the buffer
// must have room for 40 bytes to take every kind.
// Failures: -200 no block, invalid session or null buffer; -1 port not ready; -9 a
// mode other than 0 or 1, family unknown, device check failed, ROM unreadable, or
// a kind and mode that cannot be read this way; -4 page negative or above the
// highest page (255 for kind 8, the highest status page in mode 1), or LkAccess
// failed; -7 echo or CRC wrong; a negative block-exchange result as it is. The
// refusals come before any bus traffic.
short VESK_API ExtendedReadPage(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                                short mode);

// Reads the packet that begins at the page. Returns its length L (0..508), having
// placed the L data bytes in the buffer; nothing beyond the first L bytes (or byte
// 0 for -10) is ever written, and L is checked against the limit before a byte is
// stored. Failures: -200 no block, invalid session or null buffer; -1 port not
// ready; -9 device check failed, ROM unreadable or a kind read no other way (9);
// -4 page negative or beyond the last page, LkAccess failed, an exchange failed,
// L above 508, packet CRC wrong, a status read of kind 2 that failed or answered
// no bytes; -5 L above the length limit; -7 echo or page CRC wrong; -10 the page
// is redirected and buffer byte 0 holds the replacement page; a negative result
// of the kind-2 status read as it is.
//
// Stream continuation: when the port's sequential-read flag is set and its
// last-read page is page - 1 (never for kind 2), the device's read stream from the
// previous call is clocked on with no reset and no command. Only a completed
// packet (or, for kinds 3 and 4, a redirection) leaves the last-read page set;
// every failure leaves 0xFF, so a retry starts with a reset and its command.
// A reader that planned the pages to follow (bus/read_ahead.h) has their frames
// clocked in the same exchange; a continuation then takes its frame from them,
// checked as if it came off the line, and a read that continues a stream whose
// frames read ahead were not taken opens a new command. A reader whose plan says
// nothing follows has a short packet read short where the kind allows it.
short VESK_API ReadPacket(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                          short lengthLimit);

}  // namespace generic
}  // namespace vesk
