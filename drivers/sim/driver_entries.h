// The port driver entries of the simulator, as C++ functions. The exported Lk...
// entries (exports_driver.cpp, exports_block.cpp) forward to these behind the
// drivers' exception barrier, so that tests can call them without loading the
// module (called directly, they may throw std::bad_alloc).
//
// Session handle: common/session_codec.h. A handle is valid from the session start
// on its port and type until its session end.
#pragma once

#include "dispatch/vesk32.h"

namespace vsim::entry {

// Primitives on a session that is not open.
inline constexpr short kNoSession = -1;

// Results of the session start besides the handle.
inline constexpr int kStartBusFailed = -1;  // the port's bus file is missing, malformed or in use (VsimLastError)
inline constexpr int kStartBadPort = -2;    // port number or type outside 0..15

int ExtendedStartSession(short portNumber, short portType, int* options);
// EndSession and Close give 0 when device memory changed and the bus file cannot
// be written back (VsimLastError says why; the file keeps its old contents).
short EndSession(int session);
short ValidSession(int session);
short Setup(int session);
short Close(int session);
short PortSetup(int session);
short TouchReset(int session);
short TouchByte(int session, short byte);
short TouchBit(int session, short bit);
short ProgramPulse(int session);
short VantorCom(int session, short operation, short speed);
short VantorLevel(int session, short operation, short level, short prime);
short GetVersion(char* buffer);
short GetAdapterSpec(int session, char* buffer);
// The build variant vsim32b exports these two as its own block entries.
short BlockStream(int session, unsigned char* block, short length);
short BlockIO(int session, unsigned char* block, short length);

// Texts of LkGetVersion and LkGetAdapterSpec (both shorter than 43 bytes).
inline constexpr char kVersionText[] = "VSIM32 1.0 simulated Vantor bus";

}  // namespace vsim::entry
