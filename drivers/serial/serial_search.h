// The serial line driver's own search entries (LkFirst, LkNext, LkFirstAlarm,
// LkNextAlarm, LkSearch): the library's search pass (bus/search_pass.h) with a
// line side that sends many slots as one run, because every run on a USB serial
// adapter costs a round trip of one latency period or more.
//
// Runs of a pass (a 64-bit ROM number):
//   the reset;
//   the search command byte with the two read slots of position 1;
//   for each position p: [direction of p, both reads of p + 1] (the direction of
//   position 64 alone);
// and, when the pass continues an enumeration, the positions up to the last
// discrepancy, whose directions the previous pass found, go as one run with the
// command: a pass costs at most 66 runs (1 + 1 + 64), one that continues from
// last discrepancy d costs 2 + 64 - d.
//
// The answers read in a run that ran ahead are those the slot-by-slot search
// would have read, as long as the bus is the one of the previous pass. When the
// pass takes another direction than the one sent ahead (a device came or went),
// the run ahead is void: the line is reset and the directions taken so far are
// sent again before the pass goes on, so that results and search state stay
// those of the library's search.
#pragma once

#include <cstdint>

namespace vser::search {

short First(int session, unsigned char* stateBuffer);
short Next(int session, unsigned char* stateBuffer);
short FirstAlarm(int session, unsigned char* stateBuffer);
short NextAlarm(int session, unsigned char* stateBuffer);
short Search(int session, unsigned char* stateBuffer, short resetState, short resetBus, short command);

}  // namespace vser::search
