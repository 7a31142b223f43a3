// What the program-job walk knows of the device before it programs anything, read
// from status memory (where a 0 bit means "set", so every value here is the one's
// complement of the bytes read):
//
//   view                   memory kind 3                     memory kinds 2 and 4
//   protected pages        status pages 0 .. s-1             bits 0..3 of status byte 0
//   protected redirections status pages 4 .. 4+s-1           none
//   redirection of page p  status byte 256 + p               status byte 1 + p (pages 0..3)
//   pages in use           status pages 8 .. 8+s-1           bits 4..7 of status byte 0
//
// with b = ceil(page count / 8) bitmap bytes and s = ceil(b / 8) status pages, read
// on kind 3 in streams of consecutive status pages (a one-page gap read through). The
// pages in use are read from the device on every kind, so a pass after an interrupted
// one sees the in-use bits that pass programmed.
//
// A redirection counts only once it is complete. A pass programs a target's content
// before the redirection byte and chooses the order of the byte's bits so that every
// value on the way names a blank page where it can (redirection_path.h); a value that
// names a page holding nothing at all (every byte 0xFF), or the page itself, is
// therefore one whose programming was cut off. The view keeps it apart: the page is its own target, the
// value must be part of any later redirection of the page (bits only go one way), and
// the page it names is reserved, never to take content, so that the unfinished value
// can never come to name a page that holds something.
#pragma once

#include <array>
#include <cstdint>

#include "fs/core/port_check.h"

namespace vesk::job {

struct DeviceView {
  unsigned pages = 0;  // highest data page + 1
  std::uint8_t kind = 0;
  std::array<bool, 256> inUse{};
  std::array<bool, 256> isProtected{};
  std::array<bool, 256> redirectionProtected{};
  std::array<std::uint8_t, 256> redirection{};  // 0 = none; complete redirections only
  std::array<std::uint8_t, 256> unfinished{};   // a redirection value cut off on its way
  std::array<bool, 256> reserved{};             // pages an unfinished value names

  // What the device's redirection byte of the page holds, complete or not.
  std::uint8_t DeviceValue(unsigned page) const { return redirection[page] != 0 ? redirection[page] : unfinished[page]; }
};

// Status addresses of a page's in-use bit (its byte; the bit is InUseBit) and of its
// redirection byte.
std::uint16_t InUseAddress(std::uint8_t kind, unsigned page);
std::uint8_t InUseBit(std::uint8_t kind, unsigned page);
std::uint16_t RedirectionAddress(std::uint8_t kind, unsigned page);

// Reads the view of the current device. VESK_OK or the failing status read's result.
// With `knownRedirections` (the device's redirection bytes as the one's complement of
// each, page by page, from the port's redirection map: bus/redirection_map.h), kind 3
// takes them from there and does not read them again.
short ReadDeviceView(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, DeviceView& view,
                     const std::uint8_t* knownRedirections = nullptr);

// The port's redirection map for `rom` into `out` when one serves the device's every
// page, for ReadDeviceView; null otherwise. Taken before the page cache is emptied.
const std::uint8_t* KnownRedirections(std::int32_t session, const RomNumber& rom, const DeviceSpec& spec,
                                      std::array<std::uint8_t, 256>& out);

// Fills the port's redirection map for `rom` with the view's redirection bytes as the
// device holds them, complete or not.
void MapRedirections(std::int32_t session, const RomNumber& rom, const DeviceView& view);

}  // namespace vesk::job
