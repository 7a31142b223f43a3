// The session's map of an EPROM device's redirection bytes, so that following a
// chain of redirections costs no bus traffic beyond the page the chain ends at.
//
// One map per port, for one device: it is filled in one go (from one stream of the
// status pages that hold the redirection bytes, or from what a program pass read and
// programmed) and serves only while all of these hold:
//
//   - the port's session is the one it was filled in (dispatch/session_starts.h):
//     between sessions other programs may program the device;
//   - the device asked about is the one it was filled for: a lookup for another
//     device drops it;
//   - fewer than 8000 ms have passed since it was filled, as for the page cache's
//     images; emptying the page cache empties every map as well.
//
// The library's own programming of a redirection byte drops the port's map (a
// program pass fills it again from what it programmed). A map is never the last word:
// the page a chain ends at is read from the device, and a reader that finds the device
// answering otherwise than the map said (a redirection where the map has none, a page
// that does not read) drops the map and follows the device's own bytes instead.
// Within one session and its eight seconds the map is trusted for the pages it passes
// over, as the page cache's images are.
//
// No lock: callers enter the file system from one thread at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "dispatch/state_buffer.h"

namespace vesk {

inline constexpr std::uint32_t kRedirectionMapLifetimeMs = 8000;

// Where a memory kind keeps its redirection bytes: `statusPages` status pages from
// `firstStatusPage` on, page p's byte at `offset` + p from the area's start. Kind 3
// in status pages 32 on, kinds 2 and 4 in bytes 1 to 4 of status page 0; none (0
// status pages) for any other kind.
struct RedirectionArea {
  unsigned firstStatusPage = 0;
  unsigned statusPages = 0;
  unsigned offset = 0;
};
RedirectionArea RedirectionAreaOf(std::uint8_t memoryKind, unsigned pageCount);
// True when reading the area in one stream costs no more than twice what `hops`
// redirections read from the device one page frame each have cost already: the map
// is then worth reading for the rest of the chain and for the session's later ones.
// (A frame of a redirected page costs a reset, the selection, the command and 37
// bytes; the stream a reset, the selection, the command and 10 bytes a status page.
// So on 64 pages the map is read at the first redirection met, on 256 pages at the
// fourth of a chain.)
bool RedirectionMapPays(const RedirectionArea& area, unsigned hops);
// The status address of page p's redirection byte.
std::uint16_t RedirectionStatusAddress(std::uint8_t memoryKind, unsigned page);

// Fills the session's port's map for `rom`: targets[p] is the one's complement of
// page p's redirection byte, the page it names (0 for none). A value that names p
// itself is never followed (the page is read from the device, which resolves it).
void StoreRedirectionMap(std::int32_t session, const RomNumber& rom, const std::uint8_t* targets,
                         unsigned pageCount);
// What the map says of `page`: nullopt when no map serves (none, another session or
// device, too old, a page beyond it); else its target as stored.
std::optional<std::uint8_t> MappedRedirection(std::int32_t session, const RomNumber& rom, unsigned page);
// Copies the whole map into targets[0 .. pageCount - 1] when one serves `rom` and
// holds every one of those pages; false (nothing copied) otherwise.
bool CopyRedirectionMap(std::int32_t session, const RomNumber& rom, unsigned pageCount, std::uint8_t* targets);
void ForgetRedirectionMap(std::int32_t session);
void ForgetRedirectionMaps();

}  // namespace vesk
